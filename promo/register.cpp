#include "promo/register.h"

#include "engine/core/registry.h"
#include "promo/XmlDownloaderVellScript.h"

namespace rhymes {

void registerPromoTypes() {
  auto& r = stage::Registry::global();
  r.add<XmlDownloaderVellScript>("XmlDownloaderVellScript");
}

}  // namespace rhymes
