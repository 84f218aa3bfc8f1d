// The report output frame: destinations, copies of the pages, mail, cancel and refused
// statements, the preview's commands.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "reports_fixture.h"
#include "suite/payroll/payroll.h"
#include "suite/report/render.h"

namespace zade::test {
namespace {

namespace fs = std::filesystem;

// A report over AHE that presses its own "Cancel" after its second row, as a user would.
class CancelledReport : public ReportFrame {
 public:
  CancelledReport() : ReportFrame("Test:RptCancel", Source::View) {
    title = "Prueba";
    refCaption = "Ref - Test";
    pageDescription = "#REPORT";
    view = std::make_shared<View>("AHE", View::columnsOf(AHE.def()), std::vector<std::string>{"AHE.N_AHORRO"});
  }
  void buildReport() override {
    report::Band d;
    d.name = "Detail";
    d.height = 219;
    // The lambda reads the record when it is called, so the printed value is that of the current
    // row, not the one at the time the layout was built.
    d.field("?AHE:N_AHORRO", "@s12", [] { return AHE.N_AHORRO; }, {10, 10, 1000, 200});
    layout.details.push_back(std::move(d));
  }
  // Each row gives one printed band and one line in the text file, which is why the cancel test
  // can count newlines to learn how many rows ran.
  void rowStep() override {
    print("Detail");
    textLine(AHE.N_AHORRO);
    // Testing for equality posts the cancel once, during the second row. That row has already been
    // printed and written by then, so two lines must survive in the file.
    if (++rows == 2) {
      Refusal refusal = Refusal::None;
      currentSession().desktop.post(window.id(), Event{EventType::Accepted, "?Progress:Cancel"}, refusal, false);
    }
  }
  int rows = 0;
};

// A driving-row report whose statement the back end refuses.
class RefusedReport : public ReportFrame {
 public:
  RefusedReport() : ReportFrame("Test:RptRefused", Source::DrivingRow) { pageDescription = "#REPORT"; }
  void buildReport() override { layout.details.push_back(report::Band{"Detail", 219}); }
  // The value holds a quote so that the test can see it doubled: a'b must come out as 'a''b'. The
  // blanks at both ends tell the dialog's text, which keeps the leading one, from the clipboard's,
  // which has neither.
  std::string statement() override { return " SELECT * FROM NO_EXISTE WHERE X = " + FNSQLFMT("a'b") + " "; }
  void rowStep() override { print("Detail"); }
};

// The name is registered in upper case, as the tests give it to start and isOpen. A new report is
// built on each run, so its row count starts from 0.
ProcedureRegistration r1("TEST:RPTCANCEL", [](const std::vector<std::string>&) { CancelledReport().run(); });
ProcedureRegistration r2("TEST:RPTREFUSED", [](const std::vector<std::string>&) { RefusedReport().run(); });

// A mail server that takes one message and keeps what it was told.
class FakeSmtp {
 public:
  // The port is left at 0 so that the system picks a free one, and getsockname then reads it back
  // for the test to put in the mail settings. Listening starts before the thread does, so a client
  // may connect as soon as the constructor returns, even if accept has not been reached.
  FakeSmtp() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    ::listen(fd_, 1);
    th_ = std::thread([this] { serve(); });
  }
  // Shutting down the listening socket wakes an accept that no client ever answered; without that
  // the join would wait forever. The join also has to come before the members are destroyed, since
  // the thread uses them.
  ~FakeSmtp() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (th_.joinable()) th_.join();
  }
  int port = 0;
  // All the bytes the client sent, commands and message together, in order. Unlike the parsing
  // buffer, nothing is erased from it.
  std::string received;

 private:
  // The negation makes the result of write count as used; with GCC a cast to void alone does not
  // silence the unused result warning.
  void say(int c, const std::string& s) { (void)!::write(c, s.data(), s.size()); }
  // Serves a single connection and then ends. Bytes gather in buf because one read may bring half
  // a line or several; the inner loop takes out each complete piece and goes back to reading when
  // only a partial one is left.
  void serve() {
    int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) return;
    say(c, "220 prueba\r\n");
    std::string buf;
    bool data = false;
    char b[4096];
    for (;;) {
      ssize_t n = ::read(c, b, sizeof b);
      if (n <= 0) break;
      buf.append(b, static_cast<size_t>(n));
      received.append(b, static_cast<size_t>(n));
      for (;;) {
        if (data) {
          // The message ends at a line holding just a dot. The five bytes of that mark are erased
          // with the body, so whatever follows is read as a command again.
          auto end = buf.find("\r\n.\r\n");
          if (end == std::string::npos) break;
          buf.erase(0, end + 5);
          data = false;
          say(c, "250 recibido\r\n");
          continue;
        }
        auto eol = buf.find("\r\n");
        if (eol == std::string::npos) break;
        std::string line = buf.substr(0, eol);
        buf.erase(0, eol + 2);
        std::string verb = upper(line.substr(0, 4));
        if (verb == "DATA") {
          data = true;
          say(c, "354 adelante\r\n");
        } else if (verb == "QUIT") {
          say(c, "221 adios\r\n");
          ::close(c);
          return;
        } else {
          say(c, "250 ok\r\n");
        }
      }
    }
    ::close(c);
  }
  int fd_;
  std::thread th_;
};

class ReportFrameTest : public ReportsTest {
 protected:
  // One employee with enough plans for twelve pages of 39 lines.
  void twelvePages() {
    Transaction tr;
    employee("E001", "Gomez", "Ana");
    // 460 rows at 39 a page fill eleven pages (429 rows) and leave 31 for the twelfth. Plan
    // numbers run from 202400000001 to 202400000460, and the fixed amounts make the totals easy to
    // check: 460 x 1000 = 460,000.
    for (int i = 1; i <= 460; ++i) plan("2024" + zeroFill(i, 8), "E001", "0010", 1000, 2000);
    tr.commit();
    drivingRow();
    GLO.E_D = "E001";
    GLO.E_H = "E001";
  }
  // Splits a file into lines without their carriage returns. A final line break adds no empty
  // entry, so the size of the result is the number of lines.
  std::vector<std::string> lines(const std::string& path) {
    std::vector<std::string> l;
    std::istringstream in(slurp(path));
    std::string s;
    while (std::getline(in, s)) l.push_back(s.substr(0, s.find('\r')));
    return l;
  }
};

TEST_F(ReportFrameTest, CancelledSetUpEndsTheReportWithoutWindowOrOutput) {
  company();
  ui().start("TNHE:AHE600R");
  ASSERT_TRUE(ui().isOpen("O_GETDEV"));
  // A file destination is chosen before cancelling, so the missing file at the end shows that the
  // choice alone creates nothing.
  ui().type("?KRF:DESTINO", "Archivo");
  ui().press("?Cancel");
  EXPECT_FALSE(ui().isOpen("TNHE:AHE600R"));
  EXPECT_FALSE(run.ran);
  EXPECT_EQ(session->runningThreads(), 0);
  EXPECT_FALSE(fs::exists(out("salida.syt")));
}

TEST_F(ReportFrameTest, MetaFileCopiesEveryPageAndListsThemWithoutMail) {
  twelvePages();
  ui().start("TNHE:AHE600R");
  setUp("MetaFile", "hojas");
  ASSERT_EQ(run.pages.size(), 12u);
  EXPECT_EQ(lineStarting(11, "Pagina"), "Pagina 12 de 12");
  EXPECT_EQ(lineStarting(0, "Pagina"), "Pagina 1 de 12");
  EXPECT_EQ(lineStarting(11, "Totales"), "Totales...|460,000|920,000");  // the whole report on the last page
  // Page one has 39 rows of 1000 and 2000. The last page has 31 rows of its own yet shows the sum
  // of all 460, so the totals build up from page to page.
  EXPECT_EQ(lineStarting(0, "Totales"), "Totales...|39,000|78,000");
  EXPECT_EQ(run.copied, 12);
  for (int i = 1; i <= 12; ++i) {
    std::string name = "hojas" + zeroFill(i, 3) + ".wmf";
    ASSERT_TRUE(fs::exists(out(name))) << name;
    // The first byte of a PNG signature is not a letter, so the check starts at the second. The
    // copies hold PNG data although their names end in .wmf.
    EXPECT_EQ(slurp(out(name)).substr(1, 3), "PNG");
    EXPECT_TRUE(offered("download", name));
  }
  std::vector<std::string> list = lines(out("hojas.wsy"));
  // One line describing the report and its detail band, then one file name for each of the twelve
  // pages.
  ASSERT_EQ(list.size(), 13u);
  EXPECT_EQ(list[0], "#REPORT,AT(354,1833,7781,8656),PAPER(PAPER:USER,8500,11000)#DETAIL,AT(10,10,7760,219)");
  EXPECT_EQ(list[12], "hojas012.wmf");
  // No mail: the preview is next.
  ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
  Window& p = ui().top();
  EXPECT_EQ(p["?PageInfo"].text, "Página 1 de 12");
  EXPECT_FALSE(p["?Previous"].enabled);
  Offer shown;
  // The image control holds the key of an offer, not a path; the offer leads to the file that is
  // shown.
  ASSERT_TRUE(session->desktop.findOffer(p["?Page"].value, shown));
  EXPECT_EQ(shown.kind, "image");
  EXPECT_EQ(slurp(shown.path).substr(1, 3), "PNG");
  ui().press("?Last");
  EXPECT_EQ(ui().top()["?PageInfo"].text, "Página 12 de 12");
  EXPECT_FALSE(ui().top()["?Next"].enabled);
  ui().type("?PageNo", "5");
  EXPECT_EQ(ui().top()["?Page"].text, "Pagina 5 de 12");
  std::string zoom = ui().top()["?Zoom"].text;
  ui().press("?ZoomOut");
  EXPECT_NE(ui().top()["?Zoom"].text, zoom);
  // The zoom is shown as text that starts with a number. atoi stops at the first character that is
  // not a digit, and the same number must appear in the layout of the page image.
  EXPECT_NE(ui().top()["?Page"].layout.find("zoom:" + std::to_string(std::atoi(ui().top()["?Zoom"].text.c_str()))),
            std::string::npos);
  ui().press("?ZoomIn");
  EXPECT_EQ(ui().top()["?Zoom"].text, zoom);  // back as it was: nothing to keep
  ui().press("?Pdf");
  EXPECT_TRUE(offered("download", "tnhe_Ahe600r.pdf"));
  ui().press("?Close");
  EXPECT_FALSE(ui().isOpen("TNHE:AHE600R"));
}

TEST_F(ReportFrameTest, ThePreviewDrawsEachPageImageWhenItFirstShowsIt) {
  twelvePages();
  // The set-up is given before the start here, and the preview is the first window expected. With
  // setUp the order is the reverse, as it answers the open dialog.
  fakeSetUp("Impresora", "");
  ui().start("TNHE:AHE600R");
  ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
  ASSERT_EQ(run.pageFiles.size(), 12u);
  // Lists the pages whose image file exists by now, counted from 1. Going from page 1 straight to
  // 7 must add 7 alone, not the pages between.
  auto drawn = [&] {
    std::vector<int> d;
    for (size_t i = 0; i < run.pageFiles.size(); ++i)
      if (fs::exists(run.pageFiles[i])) d.push_back(static_cast<int>(i) + 1);
    return d;
  };
  EXPECT_EQ(drawn(), std::vector<int>{1});
  ui().type("?PageNo", "7");
  EXPECT_EQ(drawn(), (std::vector<int>{1, 7}));
  Offer shown;
  ASSERT_TRUE(session->desktop.findOffer(ui().top()["?Page"].value, shown));
  EXPECT_EQ(shown.path, run.pageFiles[6]);
  // Drawn from the page as numbered: the same image the page's list gives now.
  EXPECT_EQ(slurp(shown.path), report::pngBytes(report::readPage(pageListFile(shown.path))));
  ui().press("?Close");
}

TEST_F(ReportFrameTest, EmailInAnyCaseCopiesThePagesAndMailsThemWithThePdf) {
  twelvePages();
  FakeSmtp smtp;
  // The settings must be saved before the report starts, and they need the port that the fake
  // server was given.
  saveSetting("Smtp:Servidor", "Alfanumerica", "Servidor", "smtp://127.0.0.1:" + std::to_string(smtp.port));
  saveSetting("Smtp:Remitente", "Alfanumerica", "Remitente", "reportes@empresa.test");
  fakeSetUp("email", "correo");
  KRF.CORREO = "jefe@empresa.test";
  KRF.COMPANIA = "Empresa de Pruebas";
  ui().start("TNHE:AHE600R");
  ASSERT_TRUE(ui().isOpen("O_ENVIARMAIL"));
  EXPECT_EQ(run.copied, 12);
  EXPECT_EQ(lines(out("correo.wsy")).size(), 13u);
  Window& m = ui().top();
  EXPECT_EQ(m["?Para"].value, "jefe@empresa.test");
  EXPECT_EQ(m["?Remitente"].value, "reportes@empresa.test");
  EXPECT_EQ(m["?Asunto"].value, "Empresa de Pruebas - Reporte tnhe:Ahe600r");
  EXPECT_NE(m["?Adjuntos"].text.find("correo012.png"), std::string::npos);
  EXPECT_NE(m["?Adjuntos"].text.find("correo.pdf"), std::string::npos);
  // The typed line break must not start a new header. CR and LF each turn into a blank, so the
  // text after them stays inside the subject, with two blanks before it.
  ui().type("?Asunto", "Ahorros de junio\r\nBcc: otro@fuera.test");
  ui().press("?Enviar");
  ui().expectMessage("El reporte fue enviado a jefe@empresa.test");
  ASSERT_TRUE(ui().isOpen("VISTAPREVIA"));
  ui().press("?Close");
  const std::string& r = smtp.received;
  EXPECT_NE(r.find("MAIL FROM:<reportes@empresa.test>"), std::string::npos) << r.substr(0, 400);
  EXPECT_NE(r.find("RCPT TO:<jefe@empresa.test>"), std::string::npos);
  EXPECT_NE(r.find("Subject: Ahorros de junio  Bcc: otro@fuera.test"), std::string::npos);  // no header of its own
  EXPECT_EQ(r.find("\r\nBcc:"), std::string::npos);
  size_t attachments = 0;
  // Counts the attachments by their file names: twelve page images and the PDF make 13.
  for (size_t at = r.find("filename="); at != std::string::npos; at = r.find("filename=", at + 1)) ++attachments;
  EXPECT_EQ(attachments, 13u);
  EXPECT_NE(r.find("filename=\"correo.pdf\""), std::string::npos);
}

TEST_F(ReportFrameTest, DiscoPrintsToTheFileAndOtherCasesPrintToTheBrowser) {
  company();
  GLO.E_D = "E001";
  GLO.E_H = "E004";
  fakeSetUp("Disco", "impreso.pdf");
  ui().start("TNHE:AHE600R");
  EXPECT_EQ(trim(KRF.SAVPRINTER.get()), "Impresora del navegador");
  ui().press("?Print");
  EXPECT_EQ(slurp(out("impreso.pdf")).substr(0, 5), "%PDF-");
  EXPECT_TRUE(offered("download", "impreso.pdf"));
  ui().press("?Close");

  // The destination's case matters here, unlike for mail: "DISCO" is not taken as "Disco", so no
  // file is written and the PDF is offered to the browser as a page.
  fakeSetUp("DISCO", "otro.pdf");
  ui().start("TNHE:AHE600R");
  ui().press("?Print");
  EXPECT_FALSE(fs::exists(out("otro.pdf")));
  bool page = false;
  for (const auto& o : session->desktop.offers()) page = page || (o.kind == "page" && o.name.find(".pdf") != std::string::npos);
  EXPECT_TRUE(page);
  ui().press("?Close");
}

TEST_F(ReportFrameTest, ArchivoStartsAnEmptyTextFileAndNoDrivingRowMeansNoRows) {
  company();
  execute("DELETE FROM VSV");
  // The temporary stream closes at the end of this statement, so the old text is on disk before
  // the report opens the file. The empty file at the end therefore shows that it was started
  // afresh.
  std::ofstream(out("vacio.syt")) << "restos de otra corrida\r\n";
  GLO.E_D = "E001";
  GLO.E_H = "E004";
  ui().start("TNHE:AHE600R");
  setUp("Archivo", "vacio");
  // The user is told why the report is empty.
  ui().expectMessage("El reporte no tiene filas: falta la variable del sistema Rpt:Logo");
  EXPECT_TRUE(run.completed);
  EXPECT_TRUE(details().empty());
  EXPECT_TRUE(run.qdat.empty());
  // With no driving row the statement is not even built, so the empty report does not come from a
  // query that found nothing.
  EXPECT_EQ(run.query, "");
  ASSERT_EQ(run.pages.size(), 1u);  // the empty report still shows its header and footer
  ui().press("?Close");
  EXPECT_TRUE(fs::exists(out("vacio.syt")));
  EXPECT_EQ(slurp(out("vacio.syt")), "");
}

TEST_F(ReportFrameTest, ProgressCancelEndsTheRunWithoutPreviewAndClosesTheTextFile) {
  company();
  ui().start("TEST:RPTCANCEL");
  ASSERT_TRUE(ui().isOpen("O_GETDEV"));
  ui().type("?KRF:DESTINO", "Archivo");
  ui().type("?KRF:TMPFILE", "parcial");
  ui().press("?OK");
  // A cancelled run counts as run but not completed, whereas a refused statement leaves it as not
  // run at all.
  ASSERT_TRUE(run.ran);
  EXPECT_FALSE(run.completed);
  EXPECT_FALSE(ui().isOpen("VISTAPREVIA"));
  EXPECT_FALSE(ui().isOpen("TEST:RPTCANCEL"));
  EXPECT_EQ(run.pages.size(), 1u);  // the rows printed before the cancel are paged
  std::string text = slurp(out("parcial.syt"));
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(ReportFrameTest, RefusedStatementStopsWithItsTextAndOffersItToCopy) {
  company();
  ui().start("TEST:RPTREFUSED");
  setUp("Impresora");
  ASSERT_TRUE(ui().hasDialog());
  std::string text = ui().dialogText();
  EXPECT_NE(text.find("  "), std::string::npos);
  EXPECT_NE(text.find(" SELECT * FROM NO_EXISTE WHERE X = 'a''b'"), std::string::npos) << text;
  // The clipboard copy is compared whole, so it must have lost the blanks at both ends, while the
  // dialog is just searched for the statement with its leading blank.
  bool clip = false;
  for (const auto& o : session->desktop.offers())
    clip = clip || (o.kind == "clipboard" && o.text == "SELECT * FROM NO_EXISTE WHERE X = 'a''b'");
  EXPECT_TRUE(clip);
  ui().answer(Button::Abort);
  EXPECT_FALSE(ui().isOpen("TEST:RPTREFUSED"));
  EXPECT_FALSE(run.ran);
}

}  // namespace
}  // namespace zade::test
