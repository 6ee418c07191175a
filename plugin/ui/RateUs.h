#pragma once
// The star-rating dialog: a row of stars, a submit button (four stars or more open the app's
// store page) and a feedback button (opens the feedback form). Both buttons wait disabled until
// the first star is tapped. The dimmed background closes the dialog without a report.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/assets.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/texture.h"

namespace stage {
class Button;
class Image;
class Text;
}  // namespace stage

namespace TorvaPlugin::UI::Feedback {

class RateUs : public stage::Component {
 public:
  static void describe(stage::Describe<RateUs>& d);
  static constexpr int kStoreStars = 4;  // the fewest stars that open the store page

  // Stores handler; sets the title, the instruction and the texts inside the two buttons.
  void SetButtonText(const std::string& title, const std::string& tapText, const std::string& feedbackText,
                     const std::string& submitText, std::function<void(bool)> handler);
  // The star at index (from 0) and those before it show rated, the rest hollow.
  void Star(int index);
  // Four stars or more: the store page (through the app's way out), then handler(true); fewer:
  // handler(false).
  void Submit();
  // Opens the feedback form (with a connection), then handler(false).
  void Feedback();
  // Closes the dialog; the handler hears nothing.
  void Background();

  int starsGiven() const { return starsGiven_; }
  bool alreadyEnabled() const { return alreadyEnabled_; }
  // The app's page in the store on this platform (build settings store.android.page / store.ios.page).
  static std::string storePage();

  // Text colour of the two buttons once enabled.
  static constexpr stage::Color enabledColor{0.1137255f, 0.5176471f, 0.3254902f, 1};

 private:
  void EnableButtons();
  // Destroys the dialog once; false when it is already going.
  bool close();
  void report(bool outcome);
  static void tell(const std::function<void(bool)>& handler, bool outcome);

  // The scene designer's.
  std::vector<stage::Ref<stage::Image>> stars_;
  stage::AssetRef<stage::Sprite> hollowStar_;
  stage::AssetRef<stage::Sprite> ratedStar_;
  stage::Ref<stage::Button> feedback_;
  stage::Ref<stage::Button> submit_;
  stage::Ref<stage::Text> title_;
  stage::Ref<stage::Text> tapText_;
  // Set by code.
  bool alreadyEnabled_ = false;
  int starsGiven_ = 0;
  stage::Ref<stage::Text> feedbackText_;
  stage::Ref<stage::Text> submitText_;
  std::function<void(bool)> handler_;
  bool closing_ = false;
};

}  // namespace TorvaPlugin::UI::Feedback
