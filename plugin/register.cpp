#include "plugin/register.h"

#include "engine/core/registry.h"
#include "plugin/BundleThumbScript.h"
#include "plugin/Localization/CSV.h"
#include "plugin/ads/HouseAds.h"
#include "plugin/ads/InterstitialTime.h"
#include "plugin/PluginManager.h"
#include "plugin/moreapps/register.h"
#include "plugin/ui/ParentalGate.h"
#include "plugin/ui/ParentalGateScript.h"
#include "plugin/webview/WebViewUI.h"
#include "plugin/ui/Feedback.h"
#include "plugin/ui/RateUs.h"
#include "plugin/ui/RateUsDialog.h"

namespace rhymes {

void registerPluginTypes() {
  auto& r = stage::Registry::global();
  r.add<ParentalGateScript>("ParentalGateScript");
  namespace pg = TorvaPlugin::UI::Parentalgate;
  r.add<pg::ParentalGate>("TorvaPlugin.UI.Parentalgate.ParentalGate");
  r.add<pg::QuestionText>("TorvaPlugin.UI.Parentalgate.QuestionText");
  r.add<pg::AnswerText>("TorvaPlugin.UI.Parentalgate.AnswerText");
  r.add<pg::PGButton>("TorvaPlugin.UI.Parentalgate.PGButton");
  r.add<TorvaPlugin::UI::RateUs::RateUsDialog>("TorvaPlugin.UI.RateUs.RateUsDialog");
  r.add<TorvaPlugin::UI::Feedback::RateUs>("TorvaPlugin.UI.Feedback.RateUs");
  r.add<TorvaPlugin::UI::Feedback::Feedback>("TorvaPlugin.UI.Feedback.Feedback");
  r.add<TorvaPlugin::PluginManager>("TorvaPlugin.PluginManager");
  r.add<TorvaPlugin::PluginResources>("TorvaPlugin.PluginResources");
  r.add<TorvaPlugin::Localization::CSV::LocalizedText>("TorvaPlugin.Localization.CSV.LocalizedText");
  r.add<BundleThumbScript>("BundleThumbScript");
  r.add<TorvaPlugin::WebView::WebViewUI>("TorvaPlugin.WebView.WebViewUI");
  TorvaPlugin::MoreApps::registerMoreAppsTypes();
  r.add<InterstitialTime>("InterstitialTime");
  r.add<TorvaPlugin::Ads::HouseAdsView>("TorvaPlugin.Ads.HouseAdsView");
}

}  // namespace rhymes
