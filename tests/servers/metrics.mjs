// The work scripts/test-metrics.sh asks a monitoring server to have seen counted, done through
// the HTTP API as a browser does it (one clerk, one server).
//
//   node tests/servers/metrics.mjs register BASE EMPLOYEE INSTALMENT
//       signs in and saves one plan for EMPLOYEE through the register's list and form.
//   node tests/servers/metrics.mjs refund BASE FROM TO BANK BRANCH ACCOUNT
//       signs in and runs the refund generation of those days on that account.
// Prints one JSON object on stdout; exits 1 on a fault.
import { Clerk, insertPlan, refundWindow, generate } from './clerk.mjs';

async function register([base, employee, instalment]) {
  const c = new Clerk(base);
  await c.signIn();
  const list = await c.start('TNHE:BRWAHE');
  await insertPlan(c, list, employee, Number(instalment));
  await c.call('DELETE', '/api/session');
  return { saved: 1 };
}

async function refund([base, from, to, bank, branch, account]) {
  const c = new Clerk(base);
  await c.signIn();
  const w = await refundWindow(c, from, to, bank, branch, account, 'banco.txt');
  const { summary, dialogs } = await generate(c, w);
  await c.call('DELETE', '/api/session');
  return { summary, dialogs };
}

const [mode, ...args] = process.argv.slice(2);
const run = { register, refund }[mode];
if (!run) {
  console.error('uso: metrics.mjs register|refund ...');
  process.exit(2);
}
try {
  console.log(JSON.stringify(await run(args)));
} catch (e) {
  console.error(e.stack || String(e));
  process.exit(1);
}
