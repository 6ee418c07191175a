#pragma once
// The plug-in's localisation table: semicolon-separated text, one group of value columns per
// language, looked up in the device's language, then English, then the caller's default.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/component.h"

namespace stage {
class Font;
struct Sprite;
}  // namespace stage

namespace TorvaPlugin::Localization::CSV {

// One cell's value: text, or the font or sprite it names (monostate when that failed to load).
using Entry = std::variant<std::monostate, std::string, std::shared_ptr<stage::Font>, std::shared_ptr<stage::Sprite>>;

// One language's part of the table.
class LocalizationData {
 public:
  // Builds the language's table from the table's lines; throws std::runtime_error, saying what
  // is wrong, on malformed content (see the .cpp for the rules).
  LocalizationData(const std::vector<std::string>& textLines, const std::string& language);

  // kind ("Text", "Font", ...) -> key -> value.
  std::map<std::string, std::map<std::string, Entry>> data;

  // The header position of the language: 0 the key column's label, 1 the first language; -1 none.
  static int IndexOf(const std::vector<std::string>& headerCells, const std::string& language);
};

class LocalizationManager {
 public:
  // Loads the plug-in root's Resources.Localization when one is set.
  LocalizationManager();
  // Loads the given table text (nullptr: stays not ready).
  explicit LocalizationManager(const std::string* tableText);

  bool isReady() const { return isReady_; }

  // The value of kind `column` for `id`: device language, then English, then defValue.
  template <class T>
  T Get(const std::string& id, const T& defValue, const std::string& column) const {
    if (!isReady_) return defValue;
    for (const LocalizationData* table : {localizationData_2.get(), defLocalizationData.get()}) {
      if (!table) continue;
      auto kind = table->data.find(column);
      if (kind == table->data.end()) continue;
      auto it = kind->second.find(id);
      if (it == kind->second.end()) continue;
      if (const T* v = std::get_if<T>(&it->second)) return *v;
    }
    return defValue;
  }
  std::string GetText(const std::string& id, const std::string& defValue) const {
    return Get<std::string>(id, defValue, "Text");
  }
  std::shared_ptr<stage::Font> GetFont(const std::string& id, std::shared_ptr<stage::Font> defValue) const {
    return Get<std::shared_ptr<stage::Font>>(id, defValue, "Font");
  }
  std::shared_ptr<stage::Sprite> GetSprite(const std::string& id, std::shared_ptr<stage::Sprite> defValue) const {
    return Get<std::shared_ptr<stage::Sprite>>(id, defValue, "Sprite");
  }

  std::shared_ptr<LocalizationData> localizationData_2;   // the device's language
  std::shared_ptr<LocalizationData> defLocalizationData;  // English (the same object on an English device)

 private:
  void LoadData(const std::string& text);
  bool isReady_ = false;
};

// The text for a key from the plug-in root's table, or defValue when there is no root or entry.
std::string localizedText(const std::string& id, const std::string& defValue);

// On a text element: shows the table's text for `key` (the element's own text is the default).
class LocalizedText : public stage::Component {
 public:
  static void describe(stage::Describe<LocalizedText>& d);
  std::string key;
  void awake() override;
  void start() override;
  // Shows the key's text now; false when the element has no Text.
  bool Apply();

 private:
  std::optional<std::string> default_;
};

}  // namespace TorvaPlugin::Localization::CSV
