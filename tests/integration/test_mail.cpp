// Mail as it reaches the SMTP server: a small server on a loopback port takes one message, and
// the tests read its subject, text and attachments as a mail reader would.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "suite/services/report_services.h"

namespace zade {
namespace {

// A socket closed when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Answers one SMTP conversation with success and keeps the message it was given. Every wait is
// bounded, so a client that goes quiet cannot hang the test.
class SmtpCatcher {
 public:
  // Port 0 stays in the address, so the kernel picks a free port and getsockname reads it back for
  // url(). If any of the three calls fails, no thread starts, port_ stays 0 and message() returns
  // an empty string.
  SmtpCatcher() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listener_.fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(listener_.fd, 1) != 0 ||
        ::getsockname(listener_.fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      return;
    port_ = ntohs(a.sin_port);
    // The thread starts last, once the socket listens and every member exists. A client that
    // connects before serve() reaches accept waits in the listen queue.
    thread_ = std::thread([this] { serve(); });
  }
  // The join comes before the members go away: serve() uses them, and destroying a joinable
  // std::thread ends the process.
  ~SmtpCatcher() {
    if (thread_.joinable()) thread_.join();
  }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
  // The message as sent after DATA (lines end in CRLF), once the conversation is over.
  std::string message() {
    // serve() writes data_ without a lock, so the join is what makes reading it here correct. A
    // second call finds nothing to join and returns the same text.
    if (thread_.joinable()) thread_.join();
    return data_;
  }

 private:
  void serve() {
    pollfd p{listener_.fd, POLLIN, 0};
    if (::poll(&p, 1, 10000) != 1) return;
    Fd c(::accept(listener_.fd, nullptr, nullptr));
    if (c.fd < 0) return;
    // The limit applies to each recv, not to the whole conversation. When it expires recv returns
    // -1, line() returns false and serve() ends.
    timeval tv{10, 0};
    ::setsockopt(c.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string in;
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would end
    // the test process. A partial write counts as a failure too.
    auto send = [&](const std::string& s) { return ::send(c.fd, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size()); };
    // The next line from the client, without its CRLF; false when the client went away.
    auto line = [&](std::string& out) {
      // One recv may bring half a line or several, so whatever follows the first CRLF stays in the
      // buffer for the next call.
      for (;;) {
        auto at = in.find("\r\n");
        if (at != std::string::npos) {
          out = in.substr(0, at);
          in.erase(0, at + 2);
          return true;
        }
        char buf[4096];
        ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) return false;
        in.append(buf, size_t(n));
      }
    };
    if (!send("220 prueba ESMTP\r\n")) return;
    std::string l;
    while (line(l)) {
      // Greeting, sender and recipient commands all fall through to the plain 250 reply; only DATA
      // and QUIT need their own. The comparison expects the verb in capitals.
      std::string verb = l.substr(0, 4);
      if (verb == "DATA") {
        // A line holding a single dot ends the message. The client doubles a dot that starts a
        // text line, so one is taken off here: "..fin" is stored as ".fin".
        if (!send("354 termine con un punto\r\n")) return;
        while (line(l) && l != ".") data_ += (l.rfind("..", 0) == 0 ? l.substr(1) : l) + "\r\n";
        if (!send("250 aceptado\r\n")) return;
      } else if (verb == "QUIT") {
        send("221 adios\r\n");
        return;
      } else if (!send("250 bien\r\n")) {
        return;
      }
    }
  }
  Fd listener_;
  int port_ = 0;
  std::thread thread_;
  std::string data_;
};

struct Part {
  std::string headers, body;
};

// The value of a header (folded lines joined), empty when absent.
std::string header(const std::string& headers, const std::string& name) {
  // A CRLF before both the name and the headers lets the very first header match, while "Subject"
  // cannot match inside "X-Subject:". Case matters.
  std::string key = "\r\n" + name + ":";
  std::string h = "\r\n" + headers;
  auto at = h.find(key);
  if (at == std::string::npos) return {};
  std::string v;
  for (size_t i = at + key.size();;) {
    auto end = h.find("\r\n", i);
    v += h.substr(i, end - i);
    // A next line that begins with a space or tab continues the value. The CRLF is dropped but
    // that blank is kept, so "a\r\n b" gives "a b".
    if (end == std::string::npos || end + 2 >= h.size() || (h[end + 2] != ' ' && h[end + 2] != '\t')) break;
    i = end + 2;
  }
  auto first = v.find_first_not_of(' ');
  return first == std::string::npos ? "" : v.substr(first);
}

// The top-level headers and the parts of a multipart message.
std::vector<Part> parts(const std::string& message, std::string& topHeaders) {
  // Cuts at the first blank line. The headers keep their last CRLF and the body starts after the
  // blank line; text with no blank line is all headers.
  auto split = [](const std::string& s) {
    auto at = s.find("\r\n\r\n");
    return at == std::string::npos ? Part{s, ""} : Part{s.substr(0, at + 2), s.substr(at + 4)};
  };
  Part top = split(message);
  topHeaders = top.headers;
  std::string type = header(top.headers, "Content-Type");
  auto b = type.find("boundary=");
  // topHeaders is already filled here, so a caller that wants only the headers gets them even when
  // the message is not multipart.
  if (b == std::string::npos) return {};
  // The 9 skips "boundary=". A quoted value ends at its closing quote; an unquoted one runs to the
  // end of the header, so it must be the last parameter.
  std::string boundary = type.substr(b + 9);
  if (!boundary.empty() && boundary.front() == '"') boundary = boundary.substr(1, boundary.find('"', 1) - 1);
  std::vector<Part> out;
  std::string sep = "--" + boundary;
  size_t at = top.body.find(sep);
  while (at != std::string::npos) {
    size_t from = at + sep.size();
    if (top.body.compare(from, 2, "--") == 0) break;
    from += 2;  // CRLF after the boundary
    // The CRLF before a delimiter belongs to the delimiter, so the part's body leaves it out.
    // Moving on by 2 then puts the position on the dashes of the next one.
    size_t next = top.body.find("\r\n" + sep, from);
    if (next == std::string::npos) break;
    out.push_back(split(top.body.substr(from, next - from)));
    at = next + 2;
  }
  return out;
}

// Line breaks are skipped and any other stray character makes the decoding fail. Four characters
// give at most three bytes, so a buffer as long as the text is enough. The failure text matches no
// expected content, so the comparison in the test fails visibly.
std::string decode64(const std::string& text) {
  std::vector<unsigned char> out(text.size());
  size_t n = 0;
  if (sodium_base642bin(out.data(), out.size(), text.c_str(), text.size(), "\r\n", &n, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0)
    return "<no es base64>";
  return std::string(out.begin(), out.begin() + long(n));
}

// The lead byte gives the length and the rest must be continuation bytes: in "ñ" (C3 B1), C3 >> 5
// is 6, so two bytes, and B1 >> 6 is 2. A character cut in two fails on both sides. Overlong forms
// are not checked.
bool validUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

// A final CRLF adds no empty line at the end, but blank lines in between are kept.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  size_t from = 0;
  for (auto at = s.find("\r\n"); at != std::string::npos; at = s.find("\r\n", from)) {
    out.push_back(s.substr(from, at - from));
    from = at + 2;
  }
  if (from < s.size()) out.push_back(s.substr(from));
  return out;
}

// Sends one message to a fresh catcher and returns what the server received.
std::string sent(MailMessage m) {
  SmtpCatcher smtp;
  m.server = smtp.url();
  if (m.from.empty()) m.from = "reportes@empresa.test";
  if (m.to.empty()) m.to = "ana@empresa.test";
  std::string error;
  // This function returns a value, so ASSERT cannot be used and the code goes on after a failure.
  // If the client never connected, message() returns empty once the catcher's ten-second wait
  // ends.
  EXPECT_TRUE(sendMail(m, error)) << error;
  return smtp.message();
}

TEST(Mail, SubjectsReachTheReaderAsTyped) {
  struct Row {
    const char* subject;
    const char* expected;  // the header as written, folded lines joined by CRLF
  };
  const std::vector<Row> rows = {
      {"Reporte RAHE01", "Reporte RAHE01"},  // plain ASCII stays as it is
      {"Año", "=?UTF-8?B?QcOxbw==?="},
      {"Reporte de Ahorros de Muñoz", "=?UTF-8?B?UmVwb3J0ZSBkZSBBaG9ycm9zIGRlIE11w7Fveg==?="},
      {"Empresa\r\nBcc: otro@fuera.test", "Empresa  Bcc: otro@fuera.test"},  // no header of its own
  };
  for (const auto& r : rows) {
    std::string top;
    parts(sent({.subject = r.subject, .body = "x"}), top);
    EXPECT_EQ(header(top, "Subject"), r.expected) << r.subject;
    EXPECT_EQ(header(top, "Bcc"), "") << r.subject;
  }
}

TEST(Mail, ALongSubjectWithAccentsIsFoldedIntoWholeCharacters) {
  std::string subject;
  for (int i = 0; i < 12; ++i) subject += "Señora Muñoz, acción ";  // 25 bytes, 4 of them accents
  subject = "Empresa de Demostración S.A. - " + subject + "ñ";
  std::string top;
  parts(sent({.subject = subject, .body = "x"}), top);
  // header() would join the folded lines, so the raw text is cut out instead, up to the end of the
  // last encoded word. This needs Subject to be the last header that holds encoded words.
  std::string raw = top.substr(top.find("Subject:"));
  raw = raw.substr(0, raw.find("\r\n", raw.find("?=", raw.rfind("=?UTF-8?B?"))));
  std::string decoded;
  for (const auto& l : lines(raw)) {
    EXPECT_LE(l.size(), 78u) << l;
    std::string word = l.substr(l.find("=?UTF-8?B?"));
    EXPECT_LE(word.size(), 75u) << word;  // the longest encoded word a reader must take
    ASSERT_EQ(word.substr(word.size() - 2), "?=") << word;
    // The opening mark takes 10 characters and the closing one 2, hence 10 and 12. Each word is
    // decoded alone, since a reader may do the same.
    std::string text = decode64(word.substr(10, word.size() - 12));
    EXPECT_TRUE(validUtf8(text)) << word;  // no character is cut between two words
    decoded += text;
  }
  EXPECT_GT(lines(raw).size(), 1u);
  EXPECT_EQ(decoded, subject);
}

TEST(Mail, TheTextIsBase64InLinesOfSeventySixColumns) {
  struct Row {
    std::string body;
    std::vector<std::string> expected;
  };
  // 57 bytes make exactly 76 characters, one full line with no empty one after it; byte 58 opens a
  // second line, "eA==".
  const std::vector<Row> rows = {
      {"Se adjunta el reporte RAHE01.", {"U2UgYWRqdW50YSBlbCByZXBvcnRlIFJBSEUwMS4="}},
      {"Año 2024: ñandú", {"QcOxbyAyMDI0OiDDsWFuZMO6"}},
      {std::string(57, 'x'), {"eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4"}},
      {std::string(58, 'x'), {"eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4eHh4", "eA=="}},
  };
  for (const auto& r : rows) {
    std::string top;
    auto ps = parts(sent({.subject = "Reporte", .body = r.body}), top);
    ASSERT_EQ(ps.size(), 1u) << r.body;
    EXPECT_EQ(header(ps[0].headers, "Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(header(ps[0].headers, "Content-Transfer-Encoding"), "base64") << r.body;
    EXPECT_EQ(lines(ps[0].body), r.expected) << r.body;
  }
}

TEST(Mail, AttachmentsArriveWhole) {
  auto dir = std::filesystem::temp_directory_path() / ("zade-mail-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string pdf = (dir / "r.pdf").string(), png = (dir / "p1.png").string();
  std::string pdfBytes, pngBytes;
  // 131 is odd, so the first 256 steps already visit each byte value once, CR, LF and zero
  // included. The 5000 bytes become 6668 characters, which need 88 lines.
  for (int i = 0; i < 5000; ++i) pdfBytes += static_cast<char>((i * 131) % 256);  // every byte value
  for (int i = 0; i < 3; ++i) pngBytes += static_cast<char>(i);
  // The temporary stream closes at the end of the statement, so the bytes are on disk before
  // sendMail runs.
  std::ofstream(pdf, std::ios::binary) << pdfBytes;
  std::ofstream(png, std::ios::binary) << pngBytes;
  std::string top;
  auto ps = parts(sent({.subject = "Reporte", .body = "Adjunto", .attachments = {{pdf, "Reporte Año.pdf"}, {png, "p1.png"}}}), top);
  ASSERT_EQ(ps.size(), 3u);
  struct Row {
    // The rows refer to elements of ps, so ps must stay unchanged while they are in use. The size
    // check above makes indexes 1 and 2 valid; part 0 is the text.
    const Part& part;
    std::string type, bytes;
  } rows[] = {{ps[1], "application/pdf", pdfBytes}, {ps[2], "image/png", pngBytes}};
  for (const auto& r : rows) {
    EXPECT_EQ(header(r.part.headers, "Content-Type"), r.type);
    EXPECT_EQ(header(r.part.headers, "Content-Transfer-Encoding"), "base64");
    for (const auto& l : lines(r.part.body)) EXPECT_LE(l.size(), 76u);
    EXPECT_EQ(decode64(r.part.body), r.bytes) << r.type;
  }
  EXPECT_NE(header(ps[1].headers, "Content-Disposition").find("filename"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zade
