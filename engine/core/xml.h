#pragma once
// A small XML reader: parse bytes or text, find the first element of a tag anywhere, read
// children by position (whitespace between elements and comments are not counted), their text
// and attributes. Header only, over pugixml.
#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace stage::xml {

namespace detail {
inline bool isBlank(const char* s) {
  for (; *s; ++s)
    if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
  return true;
}
inline std::string trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}
// Elements and non-blank text count as children; comments, declarations and blank text do not.
inline bool counts(const pugi::xml_node& n) {
  switch (n.type()) {
    case pugi::node_element: return true;
    case pugi::node_pcdata:
    case pugi::node_cdata: return !isBlank(n.value());
    default: return false;
  }
}
inline void collectText(const pugi::xml_node& n, std::string& out) {
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
  for (auto c : n.children())
    if (c.type() == pugi::node_element || c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
      collectText(c, out);
}
}  // namespace detail

// A node of a parsed document (an element or a text node); false when it names nothing. Valid
// while its document lives.
class Node {
 public:
  Node() = default;
  explicit Node(pugi::xml_node n) : node_(n) {}
  explicit operator bool() const { return static_cast<bool>(node_); }
  std::string name() const { return node_.name(); }
  bool isElement() const { return node_.type() == pugi::node_element; }

  // The k-th counted child (from 0), or an empty node.
  Node child(std::size_t k) const {
    std::size_t i = 0;
    for (auto c : node_.children())
      if (detail::counts(c) && i++ == k) return Node(c);
    return {};
  }
  std::size_t childCount() const {
    std::size_t i = 0;
    for (auto c : node_.children()) i += detail::counts(c) ? 1 : 0;
    return i;
  }
  // All text below this node, joined, trimmed of surrounding whitespace.
  std::string text() const {
    std::string s;
    if (node_) detail::collectText(node_, s);
    return detail::trim(s);
  }
  // The text of the k-th counted child; nullopt when there is no such child.
  std::optional<std::string> childText(std::size_t k) const {
    Node c = child(k);
    if (!c) return std::nullopt;
    return c.text();
  }
  std::optional<std::string> attribute(std::string_view name) const {
    auto a = node_.attribute(std::string(name).c_str());
    if (!a) return std::nullopt;
    return std::string(a.value());
  }
  // The first element with this tag at or below this node, in document order.
  Node firstByTag(std::string_view tag) const {
    const std::string t(tag);
    if (!node_ || t.empty()) return {};
    if (node_.type() == pugi::node_element && t == node_.name()) return *this;
    return Node(node_.find_node([&t](pugi::xml_node n) { return n.type() == pugi::node_element && t == n.name(); }));
  }

 private:
  pugi::xml_node node_;
};

// A parsed document. Parse failures leave it empty with error() saying why.
class Document {
 public:
  static std::shared_ptr<Document> parse(const void* data, std::size_t size, std::string& error) {
    auto d = std::make_shared<Document>();
    const pugi::xml_parse_result r = d->doc_.load_buffer(data, size);
    if (!r) {
      error = std::string(r.description()) + " at byte " + std::to_string(r.offset);
      return nullptr;
    }
    if (!d->doc_.document_element()) {
      error = "no root element";
      return nullptr;
    }
    return d;
  }
  static std::shared_ptr<Document> parse(const std::vector<std::uint8_t>& bytes, std::string& error) {
    return parse(bytes.data(), bytes.size(), error);
  }
  static std::shared_ptr<Document> parse(std::string_view text, std::string& error) {
    return parse(text.data(), text.size(), error);
  }

  Node root() const { return Node(doc_.document_element()); }
  Node firstByTag(std::string_view tag) const { return Node(doc_).firstByTag(tag); }

 private:
  pugi::xml_document doc_;
};

}  // namespace stage::xml
