#include "plugin/Localization/CSV.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <exception>
#include <set>
#include <stdexcept>

#include "engine/core/assets.h"
#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/platform/device.h"
#include "engine/render/font.h"
#include "engine/render/texture.h"
#include "engine/ui/text.h"
#include "plugin/PluginManager.h"

namespace TorvaPlugin::Localization::CSV {

namespace {

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = s.find(sep, start);
    if (end == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, end - start));
    start = end + 1;
  }
}

// A language or kind name: a carriage return that ended its line is no part of the name.
std::string name(std::string s) {
  if (!s.empty() && s.back() == '\r') s.pop_back();
  return s;
}

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

std::string trim(const std::string& s) {
  auto space = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  std::size_t b = 0, e = s.size();
  while (b < e && space(s[b])) ++b;
  while (e > b && space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

Entry loadResource(const std::string& kind, const std::string& name) {
  std::string error;
  if (kind == "Font") {
    if (auto f = stage::Assets::load<stage::Font>(name, error)) return f;
  } else if (auto s = stage::Assets::load<stage::Sprite>(name, error)) {
    return s;
  }
  stage::logWarning("Localization: no " + kind + " '" + name + "' (" + error + ")");
  return std::monostate{};
}

}  // namespace

// ---- LocalizationData ----

int LocalizationData::IndexOf(const std::vector<std::string>& headerCells, const std::string& language) {
  const std::string wanted = lower(language);
  int count = 0;
  for (const std::string& cell : headerCells) {
    if (name(cell).empty()) continue;
    if (lower(name(cell)) == wanted) return count;
    ++count;
  }
  return -1;
}

LocalizationData::LocalizationData(const std::vector<std::string>& lines, const std::string& language) {
  if (lines.size() < 2) throw std::runtime_error("the table has fewer than two lines");
  const std::vector<std::string> header = split(lines[0], ';');
  if (header.empty() || name(header[0]).empty()) throw std::runtime_error("line 1: the key column's label is empty");
  const int p = IndexOf(header, language);

  const std::vector<std::string> kindsLine = split(lines[1], ';');
  const std::string count = trim(kindsLine[0]);
  int n = 0;
  auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
  if (ec != std::errc() || end != count.data() + count.size() || n < 0)
    throw std::runtime_error("line 2: the first cell '" + kindsLine[0] + "' is not a number of columns");
  if (static_cast<int>(kindsLine.size()) < n + 1)
    throw std::runtime_error("line 2: " + std::to_string(n) + " columns but only " +
                             std::to_string(kindsLine.size() - 1) + " kinds");
  std::vector<std::string> kinds;
  for (int j = 1; j <= n; ++j) kinds.push_back(name(kindsLine[static_cast<std::size_t>(j)]));
  for (const std::string& kind : kinds) {
    if (data.count(kind)) throw std::runtime_error("line 2: the kind '" + kind + "' is named twice");
    data[kind];
  }

  // Cells counted from 1 with the key as cell 1; the group of position p starts at N*(p-1)+2.
  const std::size_t first = static_cast<std::size_t>(n) * static_cast<std::size_t>(std::max(p - 1, 0)) + 1;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string> cells = split(lines[i], ';');
    const std::string key = trim(cells[0]);
    if (key.empty()) continue;
    if (cells.size() < first + static_cast<std::size_t>(n))
      throw std::runtime_error("line " + std::to_string(i + 1) + " ('" + key + "'): " + std::to_string(cells.size()) +
                               " cells, the " + language + " columns need " + std::to_string(first + n));
    for (int j = 0; j < n; ++j) {
      const std::string& cell = cells[first + static_cast<std::size_t>(j)];
      if (cell.empty()) continue;
      auto& column = data[kinds[static_cast<std::size_t>(j)]];
      if (column.count(key))
        throw std::runtime_error("line " + std::to_string(i + 1) + ": the key '" + key + "' has a second " +
                                 kinds[static_cast<std::size_t>(j)]);
      const std::string& kind = kinds[static_cast<std::size_t>(j)];
      column[key] = (kind == "Font" || kind == "Sprite") ? loadResource(kind, cell) : Entry(cell);
    }
  }
}

// ---- LocalizationManager ----

LocalizationManager::LocalizationManager() {
  PluginManager* root = PluginManager::Instance;
  PluginResources* resources = root ? root->Resources.get() : nullptr;
  if (!resources || !resources->Localization) return;
  LoadData(resources->Localization->text);
}

LocalizationManager::LocalizationManager(const std::string* tableText) {
  if (tableText) LoadData(*tableText);
}

void LocalizationManager::LoadData(const std::string& text) {
  try {
    const std::vector<std::string> lines = split(text, '\n');
    const std::string language = stage::device().systemLanguage;
    localizationData_2 = std::make_shared<LocalizationData>(lines, language);
    defLocalizationData =
        language == "English" ? localizationData_2 : std::make_shared<LocalizationData>(lines, "English");
    isReady_ = true;
  } catch (const std::exception& e) {
    localizationData_2.reset();
    defLocalizationData.reset();
    isReady_ = false;
    stage::logException("Localization table", e);
  }
}

std::string localizedText(const std::string& id, const std::string& defValue) {
  PluginManager* root = PluginManager::Instance;
  if (!root || !root->localization()) return defValue;
  return root->localization()->GetText(id, defValue);
}

// ---- LocalizedText ----

void LocalizedText::describe(stage::Describe<LocalizedText>& d) {
  d.field("key", &LocalizedText::key);
}

void LocalizedText::awake() { Apply(); }

void LocalizedText::start() { Apply(); }

bool LocalizedText::Apply() {
  auto* text = getComponent<stage::Text>();
  if (!text) {
    stage::logError("LocalizedText on '" + object().path() + "': no Text on its object");
    return false;
  }
  if (!default_) default_ = text->text;
  text->text = localizedText(key, *default_);
  return true;
}

}  // namespace TorvaPlugin::Localization::CSV
