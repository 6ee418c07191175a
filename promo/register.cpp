#include "promo/register.h"

#include "engine/core/registry.h"
#include "promo/BannerAdsScript.h"
#include "promo/ButtonIconScript.h"
#include "promo/InlineGate.h"
#include "promo/XmlDownloaderVellScript.h"

namespace rhymes {

void registerPromoTypes() {
  auto& r = stage::Registry::global();
  r.add<XmlDownloaderVellScript>("XmlDownloaderVellScript");
  r.add<ButtonIconScript>("ButtonIconScript");
  r.add<BannerAdsScript>("BannerAdsScript");
  r.add<InlineGateKey>("InlineGateKey");
}

}  // namespace rhymes
