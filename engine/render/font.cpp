#include "engine/render/font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <unordered_map>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/log.h"

namespace stage {
namespace {

namespace fs = std::filesystem;

constexpr float kEps = 0.01f;
constexpr std::size_t kMaxTagLength = 64;

bool ensureTtf(std::string& error) {
  if (TTF_WasInit() > 0) return true;
  if (TTF_Init() != 0) {
    error = std::string("cannot start the font library: ") + TTF_GetError();
    return false;
  }
  return true;
}

int clampPx(int px) { return std::clamp(px, 1, 1000); }

bool readBytes(const fs::path& file, std::vector<std::uint8_t>& out) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// One face file in memory, opened at each pixel size asked for. The TTF_Fonts read from the
// bytes, so the bytes stay until they are closed.
struct Face {
  std::string label;
  std::vector<std::uint8_t> bytes;
  std::map<std::pair<int, bool>, TTF_Font*> sizes;  // (px, emboldened); nullptr: failed, logged

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    for (auto& [key, f] : sizes)
      if (f) TTF_CloseFont(f);
  }

  TTF_Font* openAt(int px) const {
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    return rw ? TTF_OpenFontRW(rw, 1, px) : nullptr;
  }

  TTF_Font* at(int px, bool embolden) {
    const auto key = std::make_pair(px, embolden);
    if (auto it = sizes.find(key); it != sizes.end()) return it->second;
    TTF_Font* f = openAt(px);
    if (f && embolden) TTF_SetFontStyle(f, TTF_STYLE_BOLD);
    if (!f) logError("Font '" + label + "' cannot be opened at " + std::to_string(px) + " px: " + TTF_GetError());
    sizes[key] = f;
    return f;
  }
};

// ---- the cache of rasterised runs ----

struct RunKey {
  std::uint64_t font = 0;
  int px = 0;
  bool bold = false;
  std::string text;
  bool operator==(const RunKey&) const = default;
};
struct RunKeyHash {
  std::size_t operator()(const RunKey& k) const {
    std::size_t h = std::hash<std::string>()(k.text);
    h ^= std::hash<std::uint64_t>()(k.font) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<int>()(k.px * 2 + (k.bold ? 1 : 0)) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
  }
};

class RunCache {
 public:
  std::shared_ptr<Texture> find(const RunKey& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return nullptr;
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->texture;
  }
  void put(const RunKey& key, std::shared_ptr<Texture> texture) {
    releaseUndrawn();
    const std::size_t size = bytesOf(*texture);
    lru_.push_front({key, std::move(texture), size});
    index_[key] = lru_.begin();
    bytes_ += size;
    trim();
  }
  void setLimit(std::size_t bytes) {
    limit_ = bytes;
    trim();
  }
  void clear() {
    lru_.clear();
    index_.clear();
    bytes_ = 0;
  }
  std::size_t entries() const { return lru_.size(); }
  std::size_t bytes() const { return bytes_; }

 private:
  struct Entry {
    RunKey key;
    std::shared_ptr<Texture> texture;
    std::size_t bytes;
  };
  static std::size_t bytesOf(const Texture& t) {
    return static_cast<std::size_t>(t.width()) * static_cast<std::size_t>(t.height()) * 4;
  }
  // A run no one holds but the cache keeps its pixels only: the drawing backend's copy goes,
  // made again if the run is drawn again.
  void releaseUndrawn() {
    for (Entry& e : lru_)
      if (e.texture.use_count() == 1 && e.texture->backendHandle) {
        e.texture->backendHandle.reset();
        e.texture->backendOwner = nullptr;
      }
  }
  // Least recently used first, runs someone holds (the frame being drawn, say) passed over:
  // letting go of those would free nothing and make them again on their next draw.
  void trim() {
    for (auto it = lru_.end(); bytes_ > limit_ && it != lru_.begin();) {
      --it;
      if (it->texture.use_count() > 1) continue;
      bytes_ -= it->bytes;
      index_.erase(it->key);
      it = lru_.erase(it);
    }
  }
  std::list<Entry> lru_;
  std::unordered_map<RunKey, std::list<Entry>::iterator, RunKeyHash> index_;
  std::size_t bytes_ = 0;
  std::size_t limit_ = kTextCacheLimit;
};

RunCache& runCache() {
  static RunCache cache;
  return cache;
}

std::atomic<std::uint64_t> nextFontId{1};

std::shared_ptr<Font> loadFontAsset(const std::string& path, const fs::path& file, std::string& error) {
  std::error_code ec;
  auto isFile = [&](const fs::path& p) { return fs::is_regular_file(p, ec); };
  fs::path regular;
  if (isFile(file)) {
    regular = file;
  } else {
    for (const char* ext : {".ttf", ".otf"}) {
      fs::path candidate = file;
      candidate += ext;
      if (isFile(candidate)) {
        regular = candidate;
        break;
      }
    }
  }
  if (regular.empty()) {
    error = "no font file '" + path + ".ttf' or '" + path + ".otf' in the assets folder (" +
            file.parent_path().string() + ")";
    return nullptr;
  }
  fs::path bold;
  const std::string stem = regular.stem().string();
  if (!stem.ends_with("-Bold")) {
    for (const std::string& ext : {regular.extension().string(), std::string(".ttf"), std::string(".otf")}) {
      fs::path candidate = regular.parent_path() / (stem + "-Bold" + ext);
      if (isFile(candidate)) {
        bold = candidate;
        break;
      }
    }
  }
  return Font::open(regular, bold, path, error);
}

}  // namespace

// ---- Font ----

struct Font::Impl {
  Face regular;
  std::unique_ptr<Face> bold;
  bool renderFailureLogged = false;

  TTF_Font* font(int px, bool wantBold) {
    px = clampPx(px);
    if (wantBold && bold) return bold->at(px, false);
    return regular.at(px, wantBold);
  }
};

Font::Font(std::unique_ptr<Impl> impl, std::string name)
    : impl_(std::move(impl)), name_(std::move(name)), id_(nextFontId++) {}

Font::~Font() = default;

std::shared_ptr<Font> Font::open(const fs::path& regular, const fs::path& bold, std::string name, std::string& error) {
  if (!ensureTtf(error)) return nullptr;
  auto impl = std::make_unique<Impl>();
  auto readFace = [&](const fs::path& file, Face& face) {
    face.label = name;
    if (!readBytes(file, face.bytes) || face.bytes.empty()) {
      error = "cannot read the font file '" + file.string() + "'";
      return false;
    }
    // Opening one size tells a font from anything else.
    TTF_Font* probe = face.openAt(16);
    if (!probe) {
      error = "'" + file.string() + "' is not a font file (" + TTF_GetError() + ")";
      return false;
    }
    face.sizes[{16, false}] = probe;
    return true;
  };
  if (!readFace(regular, impl->regular)) return nullptr;
  if (!bold.empty()) {
    impl->bold = std::make_unique<Face>();
    if (!readFace(bold, *impl->bold)) return nullptr;
  }
  return std::shared_ptr<Font>(new Font(std::move(impl), std::move(name)));
}

std::shared_ptr<Font> Font::load(const std::string& name) {
  std::string error;
  if (auto f = Assets::load<Font>(name, error)) return f;
  logError("Font '" + name + "' not loaded (" + error + "); using '" + kFallbackName + "'");
  return fallback();
}

std::shared_ptr<Font> Font::fallback() {
  // Where the fallback was found missing: asked again there, it is not looked for again.
  static std::string missingAt;
  const std::string where = Assets::resolve(kFallbackName).string();
  if (where == missingAt) return nullptr;
  std::string error;
  auto f = Assets::load<Font>(kFallbackName, error);
  if (!f) {
    missingAt = where;
    logError(std::string("The fallback font '") + kFallbackName + "' is missing (" + error +
             "): text without a font of its own is not drawn");
  }
  return f;
}

bool Font::hasBoldFace() const { return impl_->bold != nullptr; }

int Font::lineSkip(int px) const {
  TTF_Font* f = impl_->font(px, false);
  return f ? TTF_FontLineSkip(f) : 0;
}

int Font::height(int px) const {
  TTF_Font* f = impl_->font(px, false);
  return f ? TTF_FontHeight(f) : 0;
}

int Font::ascent(int px, bool bold) const {
  TTF_Font* f = impl_->font(px, bold);
  return f ? TTF_FontAscent(f) : 0;
}

Vec2 Font::measure(std::string_view utf8, int px, bool bold) const {
  TTF_Font* f = impl_->font(px, bold);
  if (!f) return {};
  if (utf8.empty()) return {0, static_cast<float>(TTF_FontHeight(f))};
  int w = 0, h = 0;
  if (TTF_SizeUTF8(f, std::string(utf8).c_str(), &w, &h) != 0) return {};
  return {static_cast<float>(w), static_cast<float>(h)};
}

std::shared_ptr<Texture> Font::rasterize(const std::string& utf8, int px, bool bold) const {
  if (utf8.empty()) return nullptr;
  px = clampPx(px);
  const RunKey key{id_, px, bold, utf8};
  if (auto cached = runCache().find(key)) return cached;
  TTF_Font* f = impl_->font(px, bold);
  if (!f) return nullptr;
  SDL_Surface* glyphs = TTF_RenderUTF8_Blended(f, utf8.c_str(), SDL_Color{255, 255, 255, 255});
  SDL_Surface* rgba = glyphs ? SDL_ConvertSurfaceFormat(glyphs, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  if (glyphs) SDL_FreeSurface(glyphs);
  if (!rgba) {
    if (!impl_->renderFailureLogged)
      logError("Font '" + name_ + "' cannot draw the text '" + utf8.substr(0, 40) + "': " + TTF_GetError());
    impl_->renderFailureLogged = true;
    return nullptr;
  }
  auto texture = std::make_shared<Texture>(rgba->w, rgba->h, "text '" + utf8.substr(0, 40) + "'");
  const std::size_t row = static_cast<std::size_t>(rgba->w) * 4;
  SDL_LockSurface(rgba);
  for (int y = 0; y < rgba->h; ++y)
    std::memcpy(texture->pixels().data() + static_cast<std::size_t>(y) * row,
                static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch),
                row);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  runCache().put(key, texture);
  return texture;
}

void registerFontAssets() { Assets::setLoader<Font>(loadFontAsset); }

void setTextCacheLimit(std::size_t bytes) { runCache().setLimit(bytes); }
std::size_t textCacheEntries() { return runCache().entries(); }
std::size_t textCacheBytes() { return runCache().bytes(); }
void clearTextCache() { runCache().clear(); }

float anchorX(TextAnchor a) { return static_cast<float>(static_cast<int>(a) % 3) * 0.5f; }
float anchorY(TextAnchor a) { return static_cast<float>(static_cast<int>(a) / 3) * 0.5f; }

// ---- rich text ----

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class TagKind { None, OpenBold, CloseBold, OpenColor, CloseColor };

struct RichToken {
  TagKind kind = TagKind::None;  // None: plain text
  std::string text;              // the text, or the tag as written
  Color color;                   // OpenColor
  bool literal = true;           // a tag without its partner is shown as written
};

TagKind classifyTag(std::string_view inner, Color& color) {
  const std::string tag = lower(inner);
  if (tag == "b") return TagKind::OpenBold;
  if (tag == "/b") return TagKind::CloseBold;
  if (tag == "/color") return TagKind::CloseColor;
  if (tag.starts_with("color=")) {
    std::string_view value = inner.substr(6);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    if (parseTextColor(value, color)) return TagKind::OpenColor;
  }
  return TagKind::None;
}

bool closes(TagKind open, TagKind close) {
  return (open == TagKind::OpenBold && close == TagKind::CloseBold) ||
         (open == TagKind::OpenColor && close == TagKind::CloseColor);
}

}  // namespace

bool parseTextColor(std::string_view value, Color& out) {
  if (!value.empty() && value.front() == '#') {
    const std::string_view hex = value.substr(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    float c[4] = {1, 1, 1, 1};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
      const int hi = hexValue(hex[2 * i]), lo = hexValue(hex[2 * i + 1]);
      if (hi < 0 || lo < 0) return false;
      c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
  }
  static const std::pair<const char*, Color> kNames[] = {
      {"red", {1, 0, 0, 1}},         {"green", {0, 0.5f, 0, 1}},       {"blue", {0, 0, 1, 1}},
      {"white", {1, 1, 1, 1}},       {"black", {0, 0, 0, 1}},          {"yellow", {1, 1, 0, 1}},
      {"cyan", {0, 1, 1, 1}},        {"magenta", {1, 0, 1, 1}},        {"orange", {1, 0.647f, 0, 1}},
      {"purple", {0.5f, 0, 0.5f, 1}}, {"brown", {0.647f, 0.165f, 0.165f, 1}}, {"grey", {0.5f, 0.5f, 0.5f, 1}},
      {"gray", {0.5f, 0.5f, 0.5f, 1}},
  };
  const std::string name = lower(value);
  for (const auto& [n, c] : kNames)
    if (name == n) {
      out = c;
      return true;
    }
  return false;
}

std::vector<TextSpan> parseRichText(std::string_view text, Color base) {
  // Tokens first, then pairing (a close pairs with the innermost open tag, if of its kind),
  // then spans in the styles of the paired tags around them.
  std::vector<RichToken> tokens;
  std::string plain;
  auto flush = [&] {
    if (plain.empty()) return;
    tokens.push_back({TagKind::None, std::move(plain), {}, true});
    plain.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '<') {
      // Tags are short: looking further for '>' would make "<<<<..." cost the square of its length.
      const std::size_t end = text.substr(0, std::min(text.size(), i + kMaxTagLength)).find('>', i + 1);
      if (end != std::string_view::npos) {
        Color color;
        const TagKind kind = classifyTag(text.substr(i + 1, end - i - 1), color);
        if (kind != TagKind::None) {
          flush();
          tokens.push_back({kind, std::string(text.substr(i, end - i + 1)), color, true});
          i = end + 1;
          continue;
        }
      }
    }
    plain += text[i++];
  }
  flush();

  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const TagKind k = tokens[i].kind;
    if (k == TagKind::OpenBold || k == TagKind::OpenColor) {
      open.push_back(i);
    } else if ((k == TagKind::CloseBold || k == TagKind::CloseColor) && !open.empty() &&
               closes(tokens[open.back()].kind, k)) {
      tokens[open.back()].literal = false;
      tokens[i].literal = false;
      open.pop_back();
    }
  }

  std::vector<TextSpan> spans;
  std::vector<const RichToken*> styles;  // the paired open tags around the current place
  auto append = [&](const std::string& s) {
    TextSpan span{s, false, base};
    for (const RichToken* t : styles) {
      if (t->kind == TagKind::OpenBold) span.bold = true;
      if (t->kind == TagKind::OpenColor) span.color = {t->color.r, t->color.g, t->color.b, t->color.a * base.a};
    }
    if (!spans.empty() && spans.back().bold == span.bold && spans.back().color == span.color)
      spans.back().text += s;
    else
      spans.push_back(std::move(span));
  };
  for (const RichToken& t : tokens) {
    if (t.kind == TagKind::None || t.literal) append(t.text);
    else if (t.kind == TagKind::OpenBold || t.kind == TagKind::OpenColor) styles.push_back(&t);
    else styles.pop_back();
  }
  return spans;
}

// ---- layout ----

namespace {

struct Piece {
  int span = 0;
  std::string text;
};

struct Token {
  enum Kind { Word, Space, Break } kind = Word;
  std::vector<Piece> pieces;
  float width = 0;
};

void appendPieces(std::vector<Piece>& to, const std::vector<Piece>& from) {
  for (const Piece& p : from) {
    if (!to.empty() && to.back().span == p.span) to.back().text += p.text;
    else to.push_back(p);
  }
}

std::size_t nextCodepoint(const std::string& s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

struct Measurer {
  const Font& font;
  int px;
  const std::vector<TextSpan>& spans;
  float piece(const Piece& p) const { return font.measure(p.text, px, spans[static_cast<std::size_t>(p.span)].bold).x; }
  float pieces(const std::vector<Piece>& ps) const {
    float w = 0;
    for (const Piece& p : ps) w += piece(p);
    return w;
  }
};

std::vector<Token> tokenize(const std::vector<TextSpan>& spans) {
  std::vector<Token> out;
  for (std::size_t si = 0; si < spans.size(); ++si) {
    for (char c : spans[si].text) {
      if (c == '\r') continue;
      if (c == '\n') {
        out.push_back({Token::Break, {}, 0});
        continue;
      }
      const Token::Kind kind = (c == ' ' || c == '\t') ? Token::Space : Token::Word;
      if (out.empty() || out.back().kind != kind) out.push_back({kind, {}, 0});
      auto& pieces = out.back().pieces;
      if (pieces.empty() || pieces.back().span != static_cast<int>(si)) pieces.push_back({static_cast<int>(si), {}});
      pieces.back().text += (c == '\t') ? ' ' : c;
    }
  }
  return out;
}

// Breaks a word between characters into chunks that fit: the first in firstWidth, the others
// in width; every chunk holds at least one character.
std::vector<std::vector<Piece>> splitWord(const std::vector<Piece>& word, float firstWidth, float width,
                                          const Measurer& m, std::size_t maxChunks) {
  std::vector<std::vector<Piece>> chunks;
  std::vector<Piece> current;
  float budget = firstWidth;
  for (const Piece& p : word) {
    for (std::size_t i = 0; i < p.text.size() && chunks.size() < maxChunks;) {
      const std::size_t j = nextCodepoint(p.text, i);
      std::vector<Piece> trial = current;
      appendPieces(trial, {{p.span, p.text.substr(i, j - i)}});
      if (!current.empty() && m.pieces(trial) > budget + kEps) {
        chunks.push_back(std::move(current));
        current = {{p.span, p.text.substr(i, j - i)}};
        budget = width;
      } else {
        current = std::move(trial);
      }
      i = j;
    }
  }
  if (!current.empty()) chunks.push_back(std::move(current));
  return chunks;
}

// The lines as pieces of the spans, before measuring and placing; at most maxLines of them
// (cut is set when there would have been more).
std::vector<std::vector<Piece>> breakLines(std::vector<Token>& tokens, bool wrap, float maxWidth, const Measurer& m,
                                           std::size_t maxLines, bool& cut) {
  for (Token& t : tokens)
    if (t.kind != Token::Break) t.width = m.pieces(t.pieces);

  std::vector<std::vector<Piece>> lines;
  std::vector<Piece> current;
  float width = 0;
  const Token* pendingSpace = nullptr;
  bool wrapped = false;  // the current line began at a wrap: leading spaces are dropped
  auto finish = [&] {
    lines.push_back(std::move(current));
    current.clear();
    width = 0;
    pendingSpace = nullptr;
  };
  for (const Token& t : tokens) {
    if (lines.size() >= maxLines) {
      cut = true;
      return lines;
    }
    if (t.kind == Token::Break) {
      finish();
      wrapped = false;
    } else if (t.kind == Token::Space) {
      if (!(current.empty() && wrapped)) pendingSpace = &t;
    } else {
      float space = pendingSpace ? pendingSpace->width : 0;
      if (wrap && !current.empty() && width + space + t.width > maxWidth + kEps) {
        finish();
        wrapped = true;
        space = 0;
      }
      if (pendingSpace) {
        appendPieces(current, pendingSpace->pieces);
        width += space;
        pendingSpace = nullptr;
      }
      if (wrap && t.width > maxWidth + kEps) {
        auto chunks = splitWord(t.pieces, maxWidth - width, maxWidth, m, maxLines - lines.size() + 1);
        for (std::size_t k = 0; k < chunks.size(); ++k) {
          if (k > 0) {
            finish();
            wrapped = true;
          }
          appendPieces(current, chunks[k]);
          width += m.pieces(chunks[k]);
        }
      } else {
        appendPieces(current, t.pieces);
        width += t.width;
      }
    }
  }
  finish();
  if (lines.size() > maxLines) {
    lines.resize(maxLines);
    cut = true;
  }
  return lines;
}

// Cuts text to at most max bytes, at a character boundary.
std::string_view cutUtf8(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Drops pieces from the end of a line until it is no wider than maxWidth.
bool cutLineWidth(std::vector<Piece>& line, float maxWidth, const Measurer& m) {
  if (m.pieces(line) <= maxWidth) return false;
  while (!line.empty()) {
    Piece& last = line.back();
    // Halve the last piece (at a character boundary) until the line fits or it is gone.
    std::string_view t = last.text;
    const std::string_view half = cutUtf8(t, t.size() / 2);
    if (half.empty()) {
      line.pop_back();
    } else {
      last.text = std::string(half);
    }
    if (m.pieces(line) <= maxWidth) break;
  }
  return true;
}

}  // namespace

TextLayout layoutText(const std::string& text, const TextSettings& settings, const Rect& area) {
  TextLayout layout;
  layout.font = settings.font ? settings.font : Font::fallback();
  layout.size = clampPx(settings.size);
  layout.bounds = {area.x, area.y, 0, 0};
  if (!layout.font || text.empty()) return layout;
  const Font& font = *layout.font;
  const int px = layout.size;

  // The work is bounded by what the rectangle can show: the text, the lines (the rectangle
  // and as much again below it; without a height, kMaxTextLines) and the width of a line.
  const std::string_view shown = cutUtf8(text, kMaxTextBytes);
  layout.cut = shown.size() < text.size();
  const std::string bounded(shown);
  std::vector<TextSpan> spans = settings.richText ? parseRichText(bounded, settings.color)
                                                  : std::vector<TextSpan>{{bounded, false, settings.color}};
  const Measurer m{font, px, spans};
  std::vector<Token> tokens = tokenize(spans);
  const float skip = static_cast<float>(font.lineSkip(px)) * settings.lineSpacing;
  std::size_t maxLines = kMaxTextLines;
  if (area.height > 0 && skip > 0)
    maxLines = std::min<std::size_t>(maxLines, static_cast<std::size_t>(std::min(2.0f * area.height / skip, 1e6f)) + 1);
  std::vector<std::vector<Piece>> lines = breakLines(tokens, settings.wrap, area.width, m, maxLines, layout.cut);
  for (auto& line : lines)
    if (cutLineWidth(line, kMaxLineWidth, m)) layout.cut = true;

  const float lineHeight = static_cast<float>(font.height(px));
  const float ascent = static_cast<float>(font.ascent(px, false));
  const float blockHeight = lineHeight + skip * static_cast<float>(lines.size() - 1);
  const float top = std::round(area.y + (area.height - blockHeight) * anchorY(settings.alignment));

  bool any = false;
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextLine line;
    // Pieces of different spans in the same style make one run.
    for (const Piece& p : lines[i]) {
      const TextSpan& s = spans[static_cast<std::size_t>(p.span)];
      if (!line.runs.empty() && line.runs.back().bold == s.bold && line.runs.back().color == s.color)
        line.runs.back().text += p.text;
      else
        line.runs.push_back({p.text, s.bold, s.color, {}});
    }
    float lineWidth = 0;
    for (TextRun& r : line.runs) {
      const Vec2 size = font.measure(r.text, px, r.bold);
      r.rect.width = size.x;
      r.rect.height = size.y;
      lineWidth += size.x;
    }
    const float y = top + std::round(skip * static_cast<float>(i));
    float x = std::round(area.x + (area.width - lineWidth) * anchorX(settings.alignment));
    line.rect = {x, y, lineWidth, lineHeight};
    for (TextRun& r : line.runs) {
      r.rect.x = x;
      r.rect.y = y + (ascent - static_cast<float>(font.ascent(px, r.bold)));
      x += r.rect.width;
      if (!any) {
        x0 = r.rect.x, y0 = r.rect.y, x1 = r.rect.xMax(), y1 = r.rect.yMax();
        any = true;
      }
      x0 = std::min(x0, r.rect.x);
      y0 = std::min(y0, r.rect.y);
      x1 = std::max(x1, r.rect.xMax());
      y1 = std::max(y1, r.rect.yMax());
    }
    layout.lines.push_back(std::move(line));
  }
  if (any) layout.bounds = {x0, y0, x1 - x0, y1 - y0};
  return layout;
}

float preferredTextWidth(const std::string& text, const TextSettings& settings) {
  TextSettings s = settings;
  s.wrap = false;
  s.alignment = TextAnchor::UpperLeft;
  float w = 0;
  for (const TextLine& line : layoutText(text, s, {}).lines) w = std::max(w, line.rect.width);
  return w;
}

float preferredTextHeight(const std::string& text, const TextSettings& settings, float width) {
  TextSettings s = settings;
  s.alignment = TextAnchor::UpperLeft;
  const TextLayout layout = layoutText(text, s, {0, 0, width, 0});
  if (layout.lines.empty()) return 0;
  return layout.lines.back().rect.yMax() - layout.lines.front().rect.y;
}

void addTextItems(DrawList& list, const TextLayout& layout, const TextPlacement& at, const DrawItem& keys) {
  if (!layout.font) return;
  // Axis-aligned at one pixel per layout pixel: snap to whole pixels so glyphs stay sharp.
  const bool snap = approx(at.xAxis.x, 1, 1e-4f) && approx(at.xAxis.y, 0, 1e-4f) && approx(at.yAxis.x, 0, 1e-4f) &&
                    approx(at.yAxis.y, 1, 1e-4f);
  for (const TextLine& line : layout.lines) {
    for (const TextRun& run : line.runs) {
      if (run.color.a <= 0) continue;
      std::shared_ptr<Texture> texture = layout.font->rasterize(run.text, layout.size, run.bold);
      if (!texture) continue;
      const float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
      Vec2 o = at.origin + at.xAxis * run.rect.x + at.yAxis * run.rect.y;
      if (snap) o = {std::round(o.x), std::round(o.y)};
      const Vec2 right = at.xAxis * w, down = at.yAxis * h;
      DrawItem item;
      item.layer = keys.layer;
      item.sortingOrder = keys.sortingOrder;
      item.queue = keys.queue;
      item.depth = keys.depth;
      item.sequence = keys.sequence;
      item.clipX = keys.clipX;
      item.clipY = keys.clipY;
      item.clipW = keys.clipW;
      item.clipH = keys.clipH;
      item.texture = std::move(texture);
      item.vertices = {{o, run.color, {0, 0}},
                       {o + right, run.color, {1, 0}},
                       {o + right + down, run.color, {1, 1}},
                       {o + down, run.color, {0, 1}}};
      item.indices = {0, 1, 2, 0, 2, 3};
      list.add(std::move(item));
    }
  }
}

}  // namespace stage
