// Finds every icon and bitmap number that the editor's sources ask for.
//
// The scan reads C++ as tokens and knows the functions that take an icon or
// bitmap number (kSinks). A number written at the call is taken as it is; a
// name is followed back through what gives it its value: a constant, a
// range-for over a braced list, a parameter of the enclosing function or
// lambda (its calls in the same file, else anywhere), a local variable's
// initialiser, a structured binding over a function's table, or a field of a
// struct whose braced tables are read column by column. Resource paths
// written out (":/icons/<n>.svg", ":/bitmaps/<n>.svg") count as asks too. A
// call whose number cannot be followed back is reported as untraced, so a
// new way of asking for an icon has to be made visible to the scan.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace resourceids {

enum class Kind { Icon, Bitmap, ImageList };

struct Ask {
  Kind kind = Kind::Icon;
  int id = 0;
  int image_width = 0;  // ImageList: the width of one image
  std::string where;    // "file:line"
};

struct SourceFile {
  std::string path;  // as reported
  std::string text;
};

struct ScanResult {
  std::vector<Ask> asks;
  std::vector<std::string> untraced;  // "file:line: what" of numbers the scan cannot follow
};

namespace detail {

// Functions that take an icon or bitmap number, and where: arg -1 is the
// last argument; min_args leaves out overloads and declarations that are
// shorter (AddPage(key, page) takes no icon). A call whose icon argument is
// a picture rather than a number (an overload taking a QIcon) is no ask.
struct Sink {
  const char* name;
  std::vector<int> args;
  int min_args;
  Kind kind;
  int width_arg;  // ImageList: the argument with the image width
};
inline const std::vector<Sink>& sinks() {
  static const std::vector<Sink> s = {
      {"load_icon", {-1}, 1, Kind::Icon, -1},
      {"init_with_icon", {0}, 1, Kind::Icon, -1},
      {"init_with_icon_and_tooltip", {0}, 1, Kind::Icon, -1},
      {"SetIcon", {0, 1}, 2, Kind::Icon, -1},
      {"SetFlashParams", {0, 1}, 2, Kind::Icon, -1},
      {"SetToolIcon", {0}, 1, Kind::Icon, -1},
      {"CreateToolDlg", {-1}, 4, Kind::Icon, -1},
      {"AddPage", {3}, 4, Kind::Icon, -1},
      {"AddModePage", {3}, 4, Kind::Icon, -1},
      {"add_item", {2}, 3, Kind::Icon, -1},
      {"add_value", {2}, 3, Kind::Icon, -1},
      {"set_icon", {1}, 2, Kind::Icon, -1},
      {"insert_page", {5}, 6, Kind::Icon, -1},
      {"load_bitmap", {0}, 1, Kind::Bitmap, -1},
      {"load_image_list", {0}, 2, Kind::ImageList, 1},
  };
  return s;
}
inline const Sink* find_sink(const std::string& name) {
  for (const Sink& s : sinks())
    if (name == s.name) return &s;
  return nullptr;
}

enum class T { Ident, Num, Str, Punct };
struct Tok {
  T kind;
  std::string text;
  int line;
};

struct File {
  std::string path;
  std::string raw;
  std::vector<Tok> toks;
};

inline bool ident_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
inline bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Tokens of C++ text: comments and preprocessor lines dropped, each string
// or character literal one Str token.
inline std::vector<Tok> tokenize(const std::string& s) {
  std::vector<Tok> out;
  int line = 1;
  bool line_start = true;
  std::size_t i = 0;
  const std::size_t n = s.size();
  auto count_lines = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to && k < n; ++k)
      if (s[k] == '\n') ++line;
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      line_start = true;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    if (line_start && c == '#') {  // a preprocessor line, with its continuations
      while (i < n && s[i] != '\n') {
        if (s[i] == '\\' && i + 1 < n && s[i + 1] == '\n') {
          ++line;
          ++i;
        }
        ++i;
      }
      continue;
    }
    line_start = false;
    if (c == '/' && i + 1 < n && s[i + 1] == '/') {
      while (i < n && s[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const std::size_t end = s.find("*/", i + 2);
      const std::size_t stop = end == std::string::npos ? n : end + 2;
      count_lines(i, stop);
      i = stop;
      continue;
    }
    if (c == 'R' && i + 1 < n && s[i + 1] == '"') {  // raw string
      const std::size_t open = s.find('(', i + 2);
      if (open != std::string::npos) {
        const std::string close = ")" + s.substr(i + 2, open - i - 2) + "\"";
        const std::size_t end = s.find(close, open);
        const std::size_t stop = end == std::string::npos ? n : end + close.size();
        out.push_back({T::Str, s.substr(i, stop - i), line});
        count_lines(i, stop);
        i = stop;
        continue;
      }
    }
    if (c == '"' || c == '\'') {
      std::size_t k = i + 1;
      while (k < n && s[k] != c && s[k] != '\n') k += s[k] == '\\' ? 2 : 1;
      out.push_back({T::Str, s.substr(i, std::min(k + 1, n) - i), line});
      i = k + 1;
      continue;
    }
    if (ident_start(c)) {
      std::size_t k = i;
      while (k < n && ident_char(s[k])) ++k;
      out.push_back({T::Ident, s.substr(i, k - i), line});
      i = k;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t k = i;
      while (k < n && (ident_char(s[k]) || s[k] == '.' || s[k] == '\'')) ++k;
      out.push_back({T::Num, s.substr(i, k - i), line});
      i = k;
      continue;
    }
    if ((c == ':' && i + 1 < n && s[i + 1] == ':') || (c == '-' && i + 1 < n && s[i + 1] == '>') ||
        (c == '=' && i + 1 < n && s[i + 1] == '=') || (c == '!' && i + 1 < n && s[i + 1] == '=')) {
      out.push_back({T::Punct, s.substr(i, 2), line});
      i += 2;
      continue;
    }
    out.push_back({T::Punct, std::string(1, c), line});
    ++i;
  }
  return out;
}

inline bool is(const std::vector<Tok>& t, long i, const char* text) {
  return i >= 0 && i < static_cast<long>(t.size()) && t[std::size_t(i)].text == text &&
         t[std::size_t(i)].kind != T::Str;
}
inline bool is_ident(const std::vector<Tok>& t, long i) {
  return i >= 0 && i < static_cast<long>(t.size()) && t[std::size_t(i)].kind == T::Ident;
}
inline bool opener(const std::string& s) { return s == "(" || s == "{" || s == "["; }
inline bool closer(const std::string& s) { return s == ")" || s == "}" || s == "]"; }

// The index of the bracket that closes the one at i; -1 when unbalanced.
inline long match_close(const std::vector<Tok>& t, long i) {
  int depth = 0;
  for (long k = i; k < static_cast<long>(t.size()); ++k) {
    if (t[std::size_t(k)].kind != T::Punct) continue;
    if (opener(t[std::size_t(k)].text)) ++depth;
    if (closer(t[std::size_t(k)].text) && --depth == 0) return k;
  }
  return -1;
}
// The index of the bracket that opens the one that closes at i.
inline long match_open(const std::vector<Tok>& t, long i) {
  int depth = 0;
  for (long k = i; k >= 0; --k) {
    if (t[std::size_t(k)].kind != T::Punct) continue;
    if (closer(t[std::size_t(k)].text)) ++depth;
    if (opener(t[std::size_t(k)].text) && --depth == 0) return k;
  }
  return -1;
}
// The unmatched opening bracket before i (the one i stands inside); -1 at top.
inline long enclosing_open(const std::vector<Tok>& t, long i) {
  int depth = 0;
  for (long k = i - 1; k >= 0; --k) {
    if (t[std::size_t(k)].kind != T::Punct) continue;
    if (closer(t[std::size_t(k)].text)) ++depth;
    if (opener(t[std::size_t(k)].text)) {
      if (depth == 0) return k;
      --depth;
    }
  }
  return -1;
}

struct Range {
  long b, e;  // [b, e)
};

// The top-level pieces between separators sep in [b, e).
inline std::vector<Range> split(const std::vector<Tok>& t, long b, long e, const char* sep) {
  std::vector<Range> out;
  int depth = 0;
  long start = b;
  for (long k = b; k < e; ++k) {
    const Tok& tk = t[std::size_t(k)];
    if (tk.kind != T::Punct) continue;
    if (opener(tk.text)) ++depth;
    if (closer(tk.text)) --depth;
    if (depth == 0 && tk.text == sep) {
      out.push_back({start, k});
      start = k + 1;
    }
  }
  if (start < e || !out.empty()) out.push_back({start, e});
  return out;
}

inline std::string text_of(const std::vector<Tok>& t, Range r) {
  std::string s;
  for (long k = r.b; k < r.e; ++k) {
    if (!s.empty()) s += ' ';
    s += t[std::size_t(k)].text;
  }
  return s;
}

inline bool type_word(const std::string& s) {
  static const char* const words[] = {"int", "unsigned", "long", "short", "char", "bool", "float", "double", "auto",
                                      "void", "size_t"};
  for (const char* w : words)
    if (s == w) return true;
  return false;
}

// A parameter declaration ("int icon_id", "const std::string& text = {}",
// a bare "int"), as opposed to an argument expression.
inline bool is_declaration(const std::vector<Tok>& t, Range r) {
  long e = r.e;
  for (long k = r.b; k < r.e; ++k)
    if (is(t, k, "=")) {
      e = k;
      break;
    }
  if (e - r.b == 1) return is_ident(t, r.b) && type_word(t[std::size_t(r.b)].text);
  if (e - r.b < 2 || !is_ident(t, e - 1)) return false;
  // A type before the name: "&theApp" is an argument, "Foo& name" a parameter.
  bool type = false;
  for (long k = r.b; k < e - 1; ++k) type = type || is_ident(t, k);
  if (!type) return false;
  for (long k = r.b; k < e; ++k) {
    const Tok& tk = t[std::size_t(k)];
    if (tk.kind == T::Ident) continue;
    if (tk.kind == T::Punct && (tk.text == "::" || tk.text == "<" || tk.text == ">" || tk.text == "*" ||
                                tk.text == "&" || tk.text == ","))
      continue;
    return false;
  }
  const Tok& before = t[std::size_t(e - 2)];
  return before.kind == T::Ident || before.text == "*" || before.text == "&" || before.text == ">";
}

// What an expression turned out to be.
enum class Res {
  Numbers,   // numbers (collected)
  Picture,   // not a number: a picture or another kind of value (no ask)
  Untraced,  // cannot be followed
};
inline Res worst(Res a, Res b) {
  if (a == Res::Untraced || b == Res::Untraced) return Res::Untraced;
  if (a == Res::Picture && b == Res::Picture) return Res::Picture;
  if (a == Res::Picture || b == Res::Picture) return Res::Untraced;  // a number or not: unclear
  return Res::Numbers;
}

class Scanner {
 public:
  explicit Scanner(const std::vector<SourceFile>& files) {
    for (const SourceFile& f : files) m_files.push_back({f.path, f.text, tokenize(f.text)});
  }

  ScanResult run() {
    for (std::size_t f = 0; f < m_files.size(); ++f) {
      scan_paths(m_files[f]);
      const std::vector<Tok>& t = m_files[f].toks;
      for (long i = 0; i + 1 < static_cast<long>(t.size()); ++i) {
        if (t[std::size_t(i)].kind != T::Ident || !is(t, i + 1, "(")) continue;
        const Sink* sink = find_sink(t[std::size_t(i)].text);
        if (!sink) continue;
        const long close = match_close(t, i + 1);
        if (close < 0) continue;
        const std::vector<Range> args = split(t, i + 2, close, ",");
        if (static_cast<int>(args.size()) < sink->min_args || (args.size() == 1 && args[0].b == args[0].e)) continue;
        if (std::any_of(args.begin(), args.end(), [&](Range r) { return is_declaration(t, r); })) continue;
        std::vector<int> ids;
        Res res = Res::Numbers;
        bool first = true;
        for (int a : sink->args) {
          const Range arg = args[std::size_t(a < 0 ? long(args.size()) - 1 : a)];
          const Res r = resolve(f, arg, 0, &ids);
          res = first ? r : worst(res, r);
          first = false;
        }
        if (res == Res::Picture) continue;  // another overload
        if (res == Res::Untraced) {
          untraced(f, i, text_of(t, {i, close + 1}));
          continue;
        }
        std::vector<int> widths{0};
        if (sink->width_arg >= 0 && sink->width_arg < static_cast<int>(args.size())) {
          widths.clear();
          if (resolve(f, args[std::size_t(sink->width_arg)], 0, &widths) != Res::Numbers)
            untraced(f, i, "image width of " + text_of(t, {i, close + 1}));
        }
        for (int id : ids)
          for (int w : widths)
            if (id > 0) m_result.asks.push_back({sink->kind, id, w, where(f, i)});
      }
    }
    return m_result;
  }

 private:
  std::vector<File> m_files;
  ScanResult m_result;

  std::string where(std::size_t f, long i) const {
    return m_files[f].path + ":" + std::to_string(m_files[f].toks[std::size_t(i)].line);
  }
  void untraced(std::size_t f, long i, const std::string& what) {
    m_result.untraced.push_back(where(f, i) + ": " + what);
  }

  // Resource paths written out in string literals.
  void scan_paths(const File& file) {
    for (const Tok& tk : file.toks) {
      if (tk.kind != T::Str) continue;
      for (const auto& [prefix, kind] : {std::pair<const char*, Kind>{":/icons/", Kind::Icon},
                                         std::pair<const char*, Kind>{":/bitmaps/", Kind::Bitmap}}) {
        const std::size_t at = tk.text.find(prefix);
        if (at == std::string::npos) continue;
        const std::size_t digits = at + std::strlen(prefix);
        std::size_t k = digits;
        while (k < tk.text.size() && std::isdigit(static_cast<unsigned char>(tk.text[k]))) ++k;
        if (k > digits)
          m_result.asks.push_back({kind, std::stoi(tk.text.substr(digits, k - digits)), 0,
                                   file.path + ":" + std::to_string(tk.line)});
      }
    }
  }

  // Whether the declaration whose name stands at k declares a number: the
  // type before the name ("int", "const int&", "std::initializer_list<int>").
  static Res declared_type(const std::vector<Tok>& t, long k) {
    long p = k - 1;
    while (p >= 0 && (is(t, p, "&") || is(t, p, "*"))) --p;
    if (is(t, p, ">")) return is(t, p - 1, "int") ? Res::Numbers : Res::Picture;
    if (!is_ident(t, p)) return Res::Untraced;
    return type_word(t[std::size_t(p)].text) ? Res::Numbers : Res::Picture;
  }

  // The values an expression can have.
  Res resolve(std::size_t f, Range r, int depth, std::vector<int>* out) {
    const std::vector<Tok>& t = m_files[f].toks;
    if (depth > 8 || r.b >= r.e) return Res::Untraced;
    while (is(t, r.b, "(") && match_close(t, r.b) == r.e - 1) r = {r.b + 1, r.e - 1};
    if (r.b >= r.e) return Res::Untraced;
    // A braced list (an initializer list or a table row): every element.
    if (is(t, r.b, "{") && match_close(t, r.b) == r.e - 1) {
      Res res = Res::Numbers;
      for (Range el : split(t, r.b + 1, r.e - 1, ","))
        if (el.b < el.e && (res = resolve(f, el, depth + 1, out)) != Res::Numbers) return res;
      return Res::Numbers;
    }
    // std::initializer_list<int>{...}
    if (is(t, r.e - 1, "}")) {
      const long open = match_open(t, r.e - 1);
      if (open > r.b && is(t, open - 1, ">")) return resolve(f, {open, r.e}, depth, out);
    }
    // cond ? a : b
    for (long k = r.b, d = 0; k < r.e; ++k) {
      const Tok& tk = t[std::size_t(k)];
      if (tk.kind != T::Punct) continue;
      if (opener(tk.text)) ++d;
      if (closer(tk.text)) --d;
      if (d == 0 && tk.text == "?") {
        long colon = -1;
        int nested = 0;
        for (long c = k + 1, dd = 0; c < r.e; ++c) {
          const Tok& ct = t[std::size_t(c)];
          if (ct.kind != T::Punct) continue;
          if (opener(ct.text)) ++dd;
          if (closer(ct.text)) --dd;
          if (dd != 0) continue;
          if (ct.text == "?") ++nested;
          if (ct.text == ":" && nested-- == 0) {
            colon = c;
            break;
          }
        }
        if (colon < 0) return Res::Untraced;
        return worst(resolve(f, {k + 1, colon}, depth + 1, out), resolve(f, {colon + 1, r.e}, depth + 1, out));
      }
    }
    if (r.e - r.b == 1 && t[std::size_t(r.b)].kind == T::Num) {
      out->push_back(static_cast<int>(std::stol(t[std::size_t(r.b)].text, nullptr, 0)));
      return Res::Numbers;
    }
    // A call: a picture when it makes one (a Qt picture type, or an ask
    // that is scanned on its own); anything else cannot be followed.
    for (long k = r.b; k < r.e; ++k)
      if (is(t, k, "(")) {
        for (long c = r.b; c < r.e; ++c) {
          if (!is_ident(t, c)) continue;
          const std::string& n = t[std::size_t(c)].text;
          if (find_sink(n) || (n.size() > 1 && n[0] == 'Q' && std::isupper(static_cast<unsigned char>(n[1]))))
            return Res::Picture;
        }
        return Res::Untraced;
      }
    // A name, a qualified name or a member access: its last name, outside brackets.
    long last = -1;
    for (long k = r.e - 1; k >= r.b; --k) {
      if (is(t, k, "]")) {
        k = match_open(t, k);
        if (k < 0) return Res::Untraced;
        continue;
      }
      if (is_ident(t, k)) {
        last = k;
        break;
      }
    }
    if (last < 0 || last != r.e - 1) return Res::Untraced;
    for (long k = r.b; k < r.e; ++k) {
      const Tok& tk = t[std::size_t(k)];
      if (tk.kind == T::Num || tk.kind == T::Ident) continue;
      if (tk.text == "." || tk.text == "->" || tk.text == "::" || tk.text == "[" || tk.text == "]" || tk.text == "&" ||
          tk.text == "*")
        continue;
      return Res::Untraced;
    }
    const std::string name = t[std::size_t(last)].text;
    const bool member = is(t, last - 1, ".") || is(t, last - 1, "->");
    const bool qualified = is(t, last - 1, "::");
    if (!member && !qualified) {
      const Res bound = resolve_binding(f, last, name, depth, out);
      if (bound != Res::Untraced) return bound;
    }
    if (!member && resolve_constant(name, out)) return Res::Numbers;
    if (!member && !qualified) {
      const Res assigned = resolve_assignments(f, name, depth, out);
      if (assigned != Res::Untraced) return assigned;
    }
    return resolve_field(f, name, depth, out);
  }

  // A name bound before position pos in its file: loop variable, parameter,
  // local variable or structured binding. The nearest binding wins.
  Res resolve_binding(std::size_t f, long pos, const std::string& name, int depth, std::vector<int>* out) {
    const std::vector<Tok>& t = m_files[f].toks;
    static const char* const keywords[] = {"return", "case", "throw", "delete", "new", "else", "do", "sizeof", "goto"};
    for (long k = pos - 1; k >= 0; --k) {
      if (t[std::size_t(k)].kind != T::Ident || t[std::size_t(k)].text != name) continue;
      // Structured binding: auto& [a, name] : source
      {
        const long open = enclosing_open(t, k);
        if (open >= 0 && is(t, open, "[") && (is(t, open - 1, "auto") || is(t, open - 1, "&"))) {
          const long close = match_close(t, open);
          if (close > 0 && is(t, close + 1, ":")) {
            const std::vector<Range> names = split(t, open + 1, close, ",");
            long index = -1;
            for (std::size_t n = 0; n < names.size(); ++n)
              if (names[n].b == k) index = long(n);
            if (index < 0) return Res::Untraced;
            // The source is a function call NAME(): the rows of its table.
            if (is_ident(t, close + 2) && is(t, close + 3, "(") && is(t, close + 4, ")"))
              return resolve_function_table(t[std::size_t(close + 2)].text, index, depth, out);
            return Res::Untraced;
          }
        }
      }
      const bool keyword = is_ident(t, k - 1) && std::any_of(std::begin(keywords), std::end(keywords), [&](const char* w) {
                             return t[std::size_t(k - 1)].text == w;
                           });
      const bool typed = (is_ident(t, k - 1) && !keyword) || is(t, k - 1, "&") || is(t, k - 1, "*") || is(t, k - 1, ">");
      if (!typed) continue;
      // Range-for: for (int name : source)
      if (is(t, k + 1, ":")) {
        const long open = enclosing_open(t, k);
        if (open >= 0 && is(t, open, "(") && is(t, open - 1, "for")) {
          if (declared_type(t, k) == Res::Picture) return Res::Picture;
          const long close = match_close(t, open);
          if (close < 0) return Res::Untraced;
          return resolve(f, {k + 2, close}, depth + 1, out);
        }
        continue;
      }
      // Local variable made directly: QIcon name(...), int name{...}.
      if ((is(t, k + 1, "(") || is(t, k + 1, "{")) && is_ident(t, k - 1) &&
          !is(t, enclosing_open(t, k), "(")) {
        if (declared_type(t, k) != Res::Numbers) return Res::Picture;
        const long close = match_close(t, k + 1);
        if (close < 0) return Res::Untraced;
        return resolve(f, {k + 2, close}, depth + 1, out);
      }
      // Local variable: int name = value;
      if (is(t, k + 1, "=")) {
        const long open = enclosing_open(t, k);
        if (open < 0 || is(t, open, "{")) {
          if (declared_type(t, k) == Res::Picture) return Res::Picture;
          long end = k + 2;
          while (end < static_cast<long>(t.size()) && !is(t, end, ";")) {
            if (t[std::size_t(end)].kind == T::Punct && opener(t[std::size_t(end)].text)) end = match_close(t, end);
            if (end < 0) return Res::Untraced;
            ++end;
          }
          return resolve(f, {k + 2, end}, depth + 1, out);
        }
      }
      // Parameter: NAME(..., int name, ...) or [..](..., int name, ...)
      if (is(t, k + 1, ",") || is(t, k + 1, ")") || is(t, k + 1, "=")) {
        const long open = enclosing_open(t, k);
        if (open < 0 || !is(t, open, "(")) continue;
        long index = 0;
        for (Range p : split(t, open + 1, match_close(t, open), ",")) {
          if (p.b <= k && k < p.e) break;
          ++index;
        }
        std::string callable;
        if (is(t, open - 1, "]")) {  // a lambda stored in a variable
          const long cap = match_open(t, open - 1);
          if (cap >= 2 && is(t, cap - 1, "=") && is_ident(t, cap - 2)) callable = t[std::size_t(cap - 2)].text;
        } else if (is_ident(t, open - 1)) {
          callable = t[std::size_t(open - 1)].text;
        }
        if (callable.empty() || callable == "for" || callable == "if" || callable == "while" || callable == "switch")
          continue;
        if (declared_type(t, k) == Res::Picture) return Res::Picture;
        if (find_sink(callable)) return Res::Numbers;  // a sink handing its number on: its callers are asks
        return resolve_calls(f, callable, index, open - 1, depth, out);
      }
    }
    return Res::Untraced;
  }

  // The argument `index` of every call of `callable` (its own file first).
  // A call passing a picture belongs to another overload.
  Res resolve_calls(std::size_t home, const std::string& callable, long index, long definition, int depth,
                    std::vector<int>* out) {
    for (int pass = 0; pass < 2; ++pass) {
      bool found = false;
      for (std::size_t f = 0; f < m_files.size(); ++f) {
        if ((pass == 0) != (f == home)) continue;
        const std::vector<Tok>& t = m_files[f].toks;
        for (long i = 0; i + 1 < static_cast<long>(t.size()); ++i) {
          if (t[std::size_t(i)].kind != T::Ident || t[std::size_t(i)].text != callable || !is(t, i + 1, "(")) continue;
          if (f == home && i == definition) continue;
          const long close = match_close(t, i + 1);
          if (close < 0) continue;
          const std::vector<Range> args = split(t, i + 2, close, ",");
          if (std::any_of(args.begin(), args.end(), [&](Range r) { return is_declaration(t, r); })) continue;
          if (index >= static_cast<long>(args.size())) continue;  // a default value
          const Res r = resolve(f, args[std::size_t(index)], depth + 1, out);
          if (r == Res::Untraced) return r;
          if (r == Res::Numbers) found = true;
        }
      }
      if (found) return Res::Numbers;
    }
    return Res::Numbers;  // a helper nobody calls asks for nothing
  }

  // A member given its value in this file: every "name = value;".
  Res resolve_assignments(std::size_t f, const std::string& name, int depth, std::vector<int>* out) {
    const std::vector<Tok>& t = m_files[f].toks;
    bool any = false;
    for (long k = 0; k + 1 < static_cast<long>(t.size()); ++k) {
      if (t[std::size_t(k)].kind != T::Ident || t[std::size_t(k)].text != name || !is(t, k + 1, "=")) continue;
      if (is(t, k - 1, ".")) continue;
      long end = k + 2;
      while (end < static_cast<long>(t.size()) && !is(t, end, ";")) {
        if (t[std::size_t(end)].kind == T::Punct && opener(t[std::size_t(end)].text)) end = match_close(t, end);
        if (end < 0) return Res::Untraced;
        ++end;
      }
      const Res r = resolve(f, {k + 2, end}, depth + 1, out);
      if (r != Res::Numbers) return r;
      any = true;
    }
    return any ? Res::Numbers : Res::Untraced;
  }

  // constexpr int name = N; const int name = N; enumerator name = N.
  bool resolve_constant(const std::string& name, std::vector<int>* out) {
    for (const File& file : m_files) {
      const std::vector<Tok>& t = file.toks;
      for (long k = 1; k + 2 < static_cast<long>(t.size()); ++k) {
        if (t[std::size_t(k)].kind != T::Ident || t[std::size_t(k)].text != name || !is(t, k + 1, "=") ||
            t[std::size_t(k + 2)].kind != T::Num)
          continue;
        const bool constant = is(t, k - 1, "int") && (is(t, k - 2, "constexpr") || is(t, k - 2, "const"));
        const bool enumerator = (is(t, k - 1, "{") || is(t, k - 1, ",")) && (is(t, k + 3, ",") || is(t, k + 3, "}"));
        if (!constant && !enumerator) continue;
        out->push_back(static_cast<int>(std::stol(t[std::size_t(k + 2)].text, nullptr, 0)));
        return true;
      }
    }
    return false;
  }

  // The rows of the first braced table in function NAME()'s body, column index.
  Res resolve_function_table(const std::string& fn, long index, int depth, std::vector<int>* out) {
    for (std::size_t f = 0; f < m_files.size(); ++f) {
      const std::vector<Tok>& t = m_files[f].toks;
      for (long i = 0; i + 3 < static_cast<long>(t.size()); ++i) {
        if (t[std::size_t(i)].kind != T::Ident || t[std::size_t(i)].text != fn || !is(t, i + 1, "(") ||
            !is(t, i + 2, ")") || !is(t, i + 3, "{"))
          continue;
        const long body_end = match_close(t, i + 3);
        for (long k = i + 4; k < body_end; ++k)
          if (is(t, k, "=") && is(t, k + 1, "{")) return resolve_rows(f, k + 1, index, depth, out);
      }
    }
    return Res::Untraced;
  }

  // Column `index` of every row of the table whose brace opens at `open`.
  Res resolve_rows(std::size_t f, long open, long index, int depth, std::vector<int>* out) {
    const std::vector<Tok>& t = m_files[f].toks;
    const long close = match_close(t, open);
    if (close < 0) return Res::Untraced;
    for (Range row : split(t, open + 1, close, ",")) {
      if (row.b >= row.e || !is(t, row.b, "{")) continue;
      const std::vector<Range> cols = split(t, row.b + 1, match_close(t, row.b), ",");
      if (index >= static_cast<long>(cols.size())) continue;
      const Res r = resolve(f, cols[std::size_t(index)], depth + 1, out);
      if (r != Res::Numbers) return r;
    }
    return Res::Numbers;
  }

  // A struct declaration with the field: where, its name ("" when unnamed)
  // and the field's position among its data members.
  struct FieldOf {
    std::size_t file;
    long open, close;
    std::string struct_name;
    long index;
    Res type;
  };

  // A field of some struct: the column of every braced table of such
  // structs. Structs of the asking file are preferred to those elsewhere.
  Res resolve_field(std::size_t home, const std::string& field, int depth, std::vector<int>* out) {
    std::vector<FieldOf> found;
    for (std::size_t f = 0; f < m_files.size(); ++f) {
      const std::vector<Tok>& t = m_files[f].toks;
      for (long i = 0; i + 1 < static_cast<long>(t.size()); ++i) {
        if (!is(t, i, "struct")) continue;
        long open = i + 1;
        std::string struct_name;
        if (is_ident(t, open)) struct_name = t[std::size_t(open++)].text;
        if (!is(t, open, "{")) continue;
        const long close = match_close(t, open);
        if (close < 0) continue;
        Res type = Res::Untraced;
        const long index = field_index(t, open, close, field, &type);
        if (index >= 0) found.push_back({f, open, close, struct_name, index, type});
      }
    }
    if (std::any_of(found.begin(), found.end(), [&](const FieldOf& s) { return s.file == home; }))
      found.erase(std::remove_if(found.begin(), found.end(), [&](const FieldOf& s) { return s.file != home; }),
                  found.end());
    if (found.empty()) return Res::Untraced;
    if (std::all_of(found.begin(), found.end(), [](const FieldOf& s) { return s.type == Res::Picture; }))
      return Res::Picture;
    bool any_table = false;
    for (const FieldOf& s : found) {
      if (s.type == Res::Picture) continue;
      const std::vector<Tok>& t = m_files[s.file].toks;
      // The struct's own declarator: struct {...} name[] = {...};
      if (is_ident(t, s.close + 1) && is(t, s.close + 2, "[")) {
        const long after = match_close(t, s.close + 2) + 1;
        const long table = is(t, after, "=") ? after + 1 : after;
        if (is(t, table, "{")) {
          any_table = true;
          const Res r = resolve_rows(s.file, table, s.index, depth, out);
          if (r != Res::Numbers) return r;
        }
      }
      if (s.struct_name.empty()) continue;
      const Res r = resolve_tables_of(s.file, s.struct_name, s.index, depth, out, &any_table);
      if (r != Res::Numbers) return r;
    }
    return any_table ? Res::Numbers : Res::Untraced;
  }

  // Whether a struct declared in file `decl` can be seen from file `use`: a
  // struct of a source file is its own; one of a header is everybody's.
  bool visible_from(std::size_t decl, std::size_t use) const {
    const std::string& p = m_files[decl].path;
    return decl == use || (p.size() > 2 && p.compare(p.size() - 2, 2, ".h") == 0);
  }

  // Column `index` of every braced table of struct S: "S name[] = {...}",
  // "vector<S> name = {...}", and tables of S nested in a field of another
  // struct's table ("struct Group { vector<S> items; }" with its rows).
  Res resolve_tables_of(std::size_t decl, const std::string& type, long index, int depth, std::vector<int>* out,
                        bool* any_table, bool nested = false) {
    for (std::size_t g = 0; g < m_files.size(); ++g) {
      if (!visible_from(decl, g)) continue;
      const std::vector<Tok>& u = m_files[g].toks;
      for (long k = 0; k + 2 < static_cast<long>(u.size()); ++k) {
        if (u[std::size_t(k)].kind != T::Ident || u[std::size_t(k)].text != type) continue;
        long table = -1;
        if (is_ident(u, k + 1) && is(u, k + 2, "[")) {  // S name[] = {...}
          const long after = match_close(u, k + 2) + 1;
          table = is(u, after, "=") ? after + 1 : after;
        } else if (is(u, k - 1, "<") && is(u, k + 1, ">") && is_ident(u, k + 2)) {  // vector<S> name = {...}
          table = is(u, k + 3, "=") ? k + 4 : k + 3;
        }
        if (table < 0 || !is(u, table, "{")) continue;
        *any_table = true;
        const Res r = resolve_rows(g, table, index, depth, out);
        if (r != Res::Numbers) return r;
      }
      if (nested) continue;
      // Structs of this file with a field holding S rows.
      for (long i = 0; i + 2 < static_cast<long>(u.size()); ++i) {
        if (!is(u, i, "struct") || !is_ident(u, i + 1) || !is(u, i + 2, "{")) continue;
        const long close = match_close(u, i + 2);
        if (close < 0) continue;
        long field = -1, n = 0;
        for (Range decl_range : split(u, i + 3, close, ";")) {
          bool holds = false, function = false;
          for (long k = decl_range.b; k < decl_range.e; ++k) {
            holds = holds || (u[std::size_t(k)].kind == T::Ident && u[std::size_t(k)].text == type);
            function = function || is(u, k, "(");
          }
          if (decl_range.b >= decl_range.e || function) continue;
          if (holds) {
            field = n;
            break;
          }
          n += long(split(u, decl_range.b, decl_range.e, ",").size());
        }
        if (field < 0) continue;
        // Rows of the outer tables: their column `field` is a braced table of S.
        std::vector<int> ignored;
        const std::string outer = u[std::size_t(i + 1)].text;
        for (long k = 0; k + 2 < static_cast<long>(u.size()); ++k) {
          if (u[std::size_t(k)].kind != T::Ident || u[std::size_t(k)].text != outer || !is_ident(u, k + 1) ||
              !is(u, k + 2, "["))
            continue;
          const long after = match_close(u, k + 2) + 1;
          const long table = is(u, after, "=") ? after + 1 : after;
          if (!is(u, table, "{")) continue;
          for (Range row : split(u, table + 1, match_close(u, table), ",")) {
            if (row.b >= row.e || !is(u, row.b, "{")) continue;
            const std::vector<Range> cols = split(u, row.b + 1, match_close(u, row.b), ",");
            if (field >= static_cast<long>(cols.size()) || !is(u, cols[std::size_t(field)].b, "{")) continue;
            *any_table = true;
            const Res r = resolve_rows(g, cols[std::size_t(field)].b, index, depth, out);
            if (r != Res::Numbers) return r;
          }
        }
      }
    }
    return Res::Numbers;
  }

  // The position of a data member among a struct's data members (and
  // whether it is a number); -1 if absent.
  static long field_index(const std::vector<Tok>& t, long open, long close, const std::string& field, Res* type) {
    long index = 0;
    for (Range decl : split(t, open + 1, close, ";")) {
      if (decl.b >= decl.e) continue;
      const std::string& first = t[std::size_t(decl.b)].text;
      if (first == "using" || first == "static" || first == "typedef" || first == "friend" || first == "enum" ||
          first == "struct" || first == "class" || first == "public" || first == "private")
        continue;
      bool function = false;
      long end = decl.e;
      for (long k = decl.b; k < decl.e; ++k) {
        if (is(t, k, "(")) function = true;
        if ((is(t, k, "=") || is(t, k, "{")) && end == decl.e) end = k;
      }
      if (function && end == decl.e) continue;
      bool first_part = true;
      Res part_type = Res::Untraced;
      for (Range part : split(t, decl.b, end, ",")) {
        long name = part.e - 1;
        while (name >= part.b && !is_ident(t, name)) --name;
        if (name < part.b) continue;
        if (first_part) part_type = declared_type(t, name);  // "int id, icon": one type for all
        first_part = false;
        if (t[std::size_t(name)].text == field) {
          *type = part_type;
          return index;
        }
        ++index;
      }
    }
    return -1;
  }
};

}  // namespace detail

inline ScanResult scan(const std::vector<SourceFile>& files) { return detail::Scanner(files).run(); }

// Every .cpp and .h below the folders (tests/ folders left out), paths
// relative to root.
inline std::vector<SourceFile> read_sources(const std::string& root, const std::vector<std::string>& folders) {
  namespace fs = std::filesystem;
  std::vector<SourceFile> out;
  for (const std::string& folder : folders) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(fs::path(root) / folder, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path& p = it->path();
      if (it->is_directory() && p.filename() == "tests") {
        it.disable_recursion_pending();
        continue;
      }
      if (p.extension() != ".cpp" && p.extension() != ".h") continue;
      std::ifstream in(p, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.push_back({fs::relative(p, root).string(), text.str()});
    }
  }
  std::sort(out.begin(), out.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
  return out;
}

}  // namespace resourceids
