#include "print/jobfile/kzf.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sstream>

#include "platform/door/io.h"
#include "platform/door/open.h"
#include "platform/door/system_error.h"
#include "platform/door/why.h"
#include "records/text.h"

namespace print::job {

using platform::door::systemErrorText;

namespace {

constexpr double kMaxCoordinate = 10000.0;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Well-formed UTF-8 without control characters (a tab aside).
bool validUtf8(std::string_view s) {
  if (records::utf8ErrorAt(s)) return false;
  return std::none_of(s.begin(), s.end(), [](char ch) {
    auto c = static_cast<unsigned char>(ch);
    return (c < 0x20 && c != '\t') || c == 0x7F;
  });
}

// The two escapes of a quoted text, \" and \\; any other is refused and named in `error` (the
// whole character after the backslash: the line is valid UTF-8 by now).
std::size_t escape(std::string_view rest, std::string& out, std::string& error) {
  if (rest[0] == '"' || rest[0] == '\\') {
    out += rest[0];
    return 1;
  }
  auto c = static_cast<unsigned char>(rest[0]);
  std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  error = "unbekannte Escape-Folge \\" + std::string(rest.substr(0, length)) + " (erlaubt sind \\\" und \\\\)";
  return 0;
}

// Splits one line into words; quoted words keep their inner blanks. The error, German, when the
// line is refused.
std::optional<std::string> splitWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted) {
  static const records::WordRules rules{" \t", false, true, &escape};
  std::vector<records::Word> found;
  std::string error;
  switch (records::splitWords(line, rules, found, &error)) {
    case records::WordError::None: break;
    case records::WordError::BadEscape: return error;
    default: return "Anführungszeichen nicht geschlossen";
  }
  for (auto& w : found) {
    words.push_back(std::move(w.text));
    quoted.push_back(w.quoted);
  }
  return std::nullopt;
}

// A number of at most 5 integer digits and 2 decimals, within [lo, hi].
bool number(const std::string& w, double lo, double hi, double& out) {
  if (w.empty() || w.size() > 8) return false;
  std::size_t dot = w.find('.');
  std::string_view intPart = std::string_view(w).substr(0, dot);
  std::string_view frac = dot == std::string::npos ? std::string_view() : std::string_view(w).substr(dot + 1);
  if (intPart.empty() || intPart.size() > 5 || (dot != std::string::npos && (frac.empty() || frac.size() > 2)))
    return false;
  long whole = 0, part = 0;
  for (char c : intPart) {
    if (c < '0' || c > '9') return false;
    whole = whole * 10 + (c - '0');
  }
  for (char c : frac) {
    if (c < '0' || c > '9') return false;
  }
  for (std::size_t k = 0; k < 2; ++k) part = part * 10 + (k < frac.size() ? frac[k] - '0' : 0);
  out = static_cast<double>(whole) + static_cast<double>(part) / 100.0;
  return out >= lo && out <= hi;
}

bool integer(const std::string& w, int lo, int hi, int& out) {
  if (w.empty() || w.size() > 6) return false;
  auto [p, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && p == w.data() + w.size() && out >= lo && out <= hi;
}

std::string lineError(std::size_t line, std::string_view what) {
  return "Zeile " + std::to_string(line) + ": " + std::string(what);
}

std::string fmt(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

ParseResult contentFailure(std::string message) {
  ParseResult r;
  r.error = std::move(message);
  r.failure = ParseResult::Failure::Content;
  return r;
}

// 1234567 as "1.234.567".
std::string grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

ParseResult tooManyItems(std::size_t items, const Limits& limits) {
  return contentFailure("Die Druckjobdatei ist zu umfangreich: " + grouped(items) +
                        " Texte, Linien und Rahmen, erlaubt sind höchstens " + grouped(limits.maxItems) + ".");
}

// `size`: the bytes of the file, or what was read of it when it grew while it was read.
ParseResult tooBig(const std::string& size, const Limits& limits) {
  return contentFailure("Die Druckjobdatei ist zu groß: " + size + " Bytes, erlaubt sind höchstens " +
                        grouped(limits.maxBytes) + ".");
}

// A line whose first word names a text, a line or a frame: what counts against the bound of the
// whole job before the job is read. Such a line is an item or an error, so a file with more of
// them than the bound is refused either way.
bool isItemLine(std::string_view line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string_view::npos) return false;
  std::string_view word = line.substr(at, 5);
  if (word.size() == 5 && word[4] != ' ' && word[4] != '\t' && word[4] != '\r') return false;
  word = word.substr(0, 4);
  return word == "text" || word == "line" || word == "rect";
}

// The lines of a job file, read in blocks, so that the file is never held whole. A byte-order
// mark at its start is passed over first. A line longer than the bound and a carriage return
// comes cut after one byte more (the parser refuses it as too long); the rest of it is passed
// over. A file that grows beyond the bound of bytes while it is read ends the reading as too big.
class FileLines {
 public:
  FileLines(int fd, const Limits& limits)
      : fd_(fd), longest_(limits.maxLineLength), maxBytes_(limits.maxBytes),
        buffer_(std::max<std::size_t>(std::size_t{1} << 16, 2 * (limits.maxLineLength + 2))) {}

  // The next line without its "\n", valid until the next call; false at the end of the file or
  // when reading failed (failed() tells).
  bool next(std::string_view* line) {
    while (atStart_) {
      if (end_ - begin_ >= kByteOrderMark.size() || atEnd_) {
        if (std::string_view(buffer_.data() + begin_, end_ - begin_).starts_with(kByteOrderMark))
          begin_ += kByteOrderMark.size();
        atStart_ = false;
      } else if (!fill()) {
        return false;
      }
    }
    for (;;) {
      const char* start = buffer_.data() + begin_;
      std::size_t available = end_ - begin_;
      const char* eol = static_cast<const char*>(std::memchr(start, '\n', available));
      if (skipping_) {
        begin_ = eol ? begin_ + static_cast<std::size_t>(eol - start) + 1 : end_;
        skipping_ = eol == nullptr;
        if (eol) continue;
      } else if (eol) {
        *line = std::string_view(start, static_cast<std::size_t>(eol - start));
        begin_ += line->size() + 1;
        return true;
      } else if (available > longest_ + 1) {  // longer even without a carriage return
        *line = std::string_view(start, longest_ + 2);
        begin_ = end_;
        skipping_ = true;
        return true;
      } else if (atEnd_ && available > 0) {
        *line = std::string_view(start, available);
        begin_ = end_;
        return true;
      }
      if (atEnd_ || !fill()) return false;
    }
  }
  bool failed() const { return error_ != 0 || tooBig_; }
  bool tooBig() const { return tooBig_; }
  std::size_t bytesRead() const { return read_; }
  int error() const { return error_; }

 private:
  bool fill() {
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    ssize_t n = platform::door::readSome(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (n < 0) {
      error_ = errno;
      return false;
    }
    if (n == 0) {
      atEnd_ = true;
      return true;
    }
    end_ += static_cast<std::size_t>(n);
    read_ += static_cast<std::size_t>(n);
    tooBig_ = read_ > maxBytes_;
    return !tooBig_;
  }

  int fd_;
  std::size_t longest_, maxBytes_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0, read_ = 0;
  bool atStart_ = true, atEnd_ = false, skipping_ = false, tooBig_ = false;
  int error_ = 0;
};

}  // namespace

namespace {

// Reads a job line by line, a method for each statement. Each returns what is wrong with its line,
// or nothing.
class JobParser {
 public:
  explicit JobParser(const Limits& limits) : limits_(limits) {}

  // Takes the next line (without its "\n"); false once a line was refused.
  bool line(std::string_view text) {
    ++lineNo_;
    error_ = readLine(text);
    return !error_;
  }

  // The job, or what was wrong with it.
  ParseResult finish() {
    if (error_) return failed(std::move(*error_));
    if (!header_) return failed("Die Datei ist keine Druckjobdatei (Kennung \"KZF 1\" fehlt).");
    if (!ended_) return failed("Die Druckjobdatei ist unvollständig (\"end\" fehlt).");
    if (r_.job.pages.empty()) return failed("Die Druckjobdatei enthält keine Seite.");
    for (const Section& s : r_.job.sections)
      if (static_cast<std::size_t>(s.lastPage) > r_.job.pages.size())
        return failed("Ein Abschnitt reicht über die letzte Seite hinaus.");
    r_.ok = true;
    return std::move(r_);
  }

 private:
  using Error = std::optional<std::string>;

  ParseResult failed(std::string message) { return contentFailure(std::move(message)); }
  Error bad(std::string_view what) const { return lineError(lineNo_, what); }
  bool args(std::size_t n) const { return w_.size() == n + 1; }

  Error readLine(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > limits_.maxLineLength) return bad("Zeile zu lang");
    if (!validUtf8(line)) return bad("ungültige Zeichen");
    if (ended_) {
      if (line.find_first_not_of(" \t") != std::string_view::npos) return bad("Text nach \"end\"");
      return {};
    }
    w_.clear();
    q_.clear();
    if (auto error = splitWords(line, w_, q_)) return bad(error->c_str());
    if (w_.empty() || (!q_[0] && w_[0][0] == '#')) return {};
    const std::string& kw = w_[0];
    if (!header_) {
      if (kw != "KZF" || w_.size() != 2 || w_[1] != "1")
        return "Die Datei ist keine Druckjobdatei (Kennung \"KZF 1\" fehlt).";
      header_ = true;
      return {};
    }
    if (kw == "page") return pageStart();
    if (kw == "endpage") return pageEnd();
    if (kw == "text" || kw == "line" || kw == "rect") return item(kw);
    if (kw == "section") return section();
    if (kw == "end") return end();
    return bad("unbekannte Angabe");
  }

  Error pageStart() {
    if (page_) return bad("\"endpage\" fehlt");
    if (!args(2)) return bad("falsche Anzahl von Angaben");
    if (r_.job.pages.size() >= limits_.maxPages)
      return bad("zu viele Seiten, erlaubt sind höchstens " + grouped(limits_.maxPages));
    Page p;
    if (!number(w_[1], 10, kMaxCoordinate, p.width) || !number(w_[2], 10, kMaxCoordinate, p.height))
      return bad("Zahl außerhalb des erlaubten Bereichs");
    r_.job.pages.push_back(std::move(p));
    page_ = &r_.job.pages.back();
    pageWeight_ = 0;
    return {};
  }

  Error pageEnd() {
    if (!page_) return bad("\"endpage\" ohne \"page\"");
    if (!args(0)) return bad("falsche Anzahl von Angaben");
    page_->items.shrink_to_fit();  // a page keeps what it holds, not what its growth reserved
    page_ = nullptr;
    return {};
  }

  Error item(const std::string& kw) {
    if (!page_) return bad("Inhalt außerhalb einer Seite");
    if (page_->items.size() >= limits_.maxItemsPerPage)
      return bad("zu viele Angaben auf der Seite, erlaubt sind höchstens " + grouped(limits_.maxItemsPerPage) +
                 " Texte, Linien und Rahmen");
    if (++items_ > limits_.maxItems)
      return bad("zu viele Angaben im Druckauftrag, erlaubt sind höchstens " + grouped(limits_.maxItems) +
                 " Texte, Linien und Rahmen");
    if (kw == "text") return text();
    if (!args(5)) return bad("falsche Anzahl von Angaben");
    double v[5];
    for (int k = 0; k < 5; ++k)
      if (!number(w_[static_cast<std::size_t>(k) + 1], 0, k == 4 ? 50 : kMaxCoordinate, v[k]))
        return bad("Zahl außerhalb des erlaubten Bereichs");
    if (kw == "line")
      page_->items.emplace_back(LineItem{v[0], v[1], v[2], v[3], v[4]});
    else
      page_->items.emplace_back(RectItem{v[0], v[1], v[2], v[3], v[4]});
    return {};
  }

  Error text() {
    if (!args(5) || !q_[4] || !q_[5]) return bad("falsche Anzahl von Angaben");
    TextItem t;
    if (!number(w_[1], 0, kMaxCoordinate, t.x) || !number(w_[2], 0, kMaxCoordinate, t.y) ||
        !number(w_[3], 1, 500, t.size))
      return bad("Zahl außerhalb des erlaubten Bereichs");
    if (w_[4].empty() || w_[4].size() > 64) return bad("ungültiger Schriftname");
    t.font = w_[4];
    t.text = w_[5];
    double weighed = std::max(t.size, Limits::kMinWeighedSize);
    pageWeight_ += static_cast<double>(characterCount(t.text)) * weighed * weighed;
    if (pageWeight_ > limits_.maxTextWeightPerPage)
      return bad("zu viel Text auf der Seite (die Seite wäre zu aufwendig zu zeichnen)");
    page_->items.emplace_back(std::move(t));
    return {};
  }

  Error section() {
    if (page_) return bad("\"endpage\" fehlt");
    if (!args(3) || !q_[1]) return bad("falsche Anzahl von Angaben");
    if (r_.job.sections.size() >= limits_.maxSections)
      return bad("zu viele Abschnitte, erlaubt sind höchstens " + grouped(limits_.maxSections));
    Section s;
    s.title = w_[1];
    if (s.title.empty() || s.title.size() > 200) return bad("ungültiger Abschnittsname");
    if (!integer(w_[2], 1, static_cast<int>(limits_.maxPages), s.firstPage) ||
        !integer(w_[3], 1, static_cast<int>(limits_.maxPages), s.lastPage) || s.lastPage < s.firstPage)
      return bad("ungültiger Seitenbereich");
    r_.job.sections.push_back(std::move(s));
    return {};
  }

  Error end() {
    if (page_) return bad("\"endpage\" fehlt");
    if (!args(0)) return bad("falsche Anzahl von Angaben");
    ended_ = true;
    return {};
  }

  const Limits& limits_;
  ParseResult r_;
  Error error_;
  std::size_t lineNo_ = 0;
  std::size_t items_ = 0;
  bool header_ = false, ended_ = false;
  Page* page_ = nullptr;
  double pageWeight_ = 0;
  std::vector<std::string> w_;  // the words of the line and whether each was quoted
  std::vector<bool> q_;
};

}  // namespace

ParseResult parseJob(std::string_view content, const Limits& limits) {
  if (content.size() > limits.maxBytes) return tooBig(grouped(content.size()), limits);
  // Editors on other systems start a UTF-8 file with a byte-order mark: it is no part of the text.
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  auto eachLine = [content](auto&& take) {
    for (std::size_t pos = 0; pos < content.size();) {
      std::size_t eol = std::min(content.find('\n', pos), content.size());
      if (!take(content.substr(pos, eol - pos))) return;
      pos = eol + 1;
    }
  };
  std::size_t items = 0;
  eachLine([&items](std::string_view line) {
    items += isItemLine(line);
    return true;
  });
  if (items > limits.maxItems) return tooManyItems(items, limits);
  JobParser parser(limits);
  eachLine([&parser](std::string_view line) { return parser.line(line); });
  return parser.finish();
}

ParseResult loadJobFile(const std::string& path, const Limits& limits) {
  ParseResult r;
  const std::string name = readableName(path);
  auto fail = [&](ParseResult::Failure failure, std::string msg) {
    r.error = std::move(msg);
    r.failure = failure;
    return r;
  };
  using enum ParseResult::Failure;
  // Through the door: never through a link, and a named pipe or device given as job file cannot
  // hold the program, it is refused at once.
  namespace door = platform::door;
  door::clearLastWhy();
  door::Opened file;
  if (door::Why w = door::openFile(path, door::Access::Read, file, door::OneName::NotNeeded); w != door::Why::None) {
    const std::string cannot = "Die Druckjobdatei kann nicht geöffnet werden: " + name;
    struct stat seen {};
    if (w == door::Why::NotAFile && door::lookAt(path, seen) == door::Why::None && S_ISDIR(seen.st_mode))
      return fail(Access, cannot + " ist ein Ordner, keine Datei.");
    bool systemError = w == door::Why::Missing || w == door::Why::NoPermission || w == door::Why::Failed;
    if (systemError && door::lastErrno() != 0) return fail(Access, cannot + " (" + systemErrorText(door::lastErrno()) + ")");
    return fail(Access, cannot + " " + door::reasonText(w, door::lastErrno()) + ".");
  }
  const int fd = file.fd.get();
  const struct stat& st = file.st;
  if (static_cast<std::uint64_t>(st.st_size) > limits.maxBytes)
    return tooBig(grouped(static_cast<std::size_t>(st.st_size)), limits);
  auto readFailure = [&](const FileLines& lines) {
    return lines.tooBig() ? tooBig("mehr als " + grouped(limits.maxBytes), limits)
                          : fail(Access, "Die Druckjobdatei kann nicht gelesen werden: " + name + " (" +
                                             systemErrorText(lines.error()) + ")");
  };
  // Twice through the file, never holding it whole: first the texts, lines and frames are
  // counted, so that a job beyond their bound is refused at once; then the job is read.
  std::size_t items = 0;
  std::string_view line;
  {
    FileLines lines(fd, limits);
    while (lines.next(&line)) items += isItemLine(line);
    if (lines.failed()) return readFailure(lines);
  }
  if (items > limits.maxItems) return tooManyItems(items, limits);
  if (::lseek(fd, 0, SEEK_SET) != 0)
    return fail(Access, "Die Druckjobdatei kann nicht gelesen werden: " + name + " (" + systemErrorText(errno) + ")");
  FileLines lines(fd, limits);
  JobParser parser(limits);
  while (lines.next(&line))
    if (!parser.line(line)) return parser.finish();
  if (lines.failed()) return readFailure(lines);
  return parser.finish();
}

std::size_t characterCount(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::string readableName(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  auto latin1 = [&out](unsigned char c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  };
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    std::size_t extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : 9;
    bool valid = extra != 9 && i + extra < bytes.size() + (extra == 0 ? 1 : 0) && (extra == 0 || c >= 0xC2);
    for (std::size_t k = 1; valid && k <= extra; ++k)
      valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
    if (!valid || extra == 0) {
      latin1(c);
      ++i;
      continue;
    }
    out.append(bytes.substr(i, extra + 1));
    i += extra + 1;
  }
  return out;
}

bool formatJob(const Job& job, const std::function<bool(std::string_view)>& out) {
  if (!out("KZF 1\n")) return false;
  std::ostringstream page;
  for (const Page& p : job.pages) {
    page.str(std::string());
    page << "page " << fmt(p.width) << ' ' << fmt(p.height) << '\n';
    for (const Item& item : p.items) {
      if (auto* t = std::get_if<TextItem>(&item))
        page << "text " << fmt(t->x) << ' ' << fmt(t->y) << ' ' << fmt(t->size) << ' ' << quote(t->font) << ' '
             << quote(t->text) << '\n';
      else if (auto* l = std::get_if<LineItem>(&item))
        page << "line " << fmt(l->x1) << ' ' << fmt(l->y1) << ' ' << fmt(l->x2) << ' ' << fmt(l->y2) << ' '
             << fmt(l->pen) << '\n';
      else if (auto* b = std::get_if<RectItem>(&item))
        page << "rect " << fmt(b->x) << ' ' << fmt(b->y) << ' ' << fmt(b->width) << ' ' << fmt(b->height) << ' '
             << fmt(b->pen) << '\n';
    }
    page << "endpage\n";
    if (!out(page.view())) return false;
  }
  std::ostringstream tail;
  for (const Section& s : job.sections)
    tail << "section " << quote(s.title) << ' ' << s.firstPage << ' ' << s.lastPage << '\n';
  tail << "end\n";
  return out(tail.view());
}

std::string formatJob(const Job& job) {
  std::string text;
  formatJob(job, [&text](std::string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

}  // namespace print::job
