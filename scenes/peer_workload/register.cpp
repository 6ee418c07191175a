#include "scenes/peer_workload/register.h"

#include "engine/core/registry.h"
#include "scenes/peer_workload/peer_workload.h"

namespace rhymes {

void registerPeerWorkloadTypes() { stage::Registry::global().add<PeerWorkload>("peerWorkload"); }

}  // namespace rhymes
