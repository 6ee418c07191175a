#pragma once

namespace rhymes {

// Registers the peer workload's component under its scene-file name.
void registerPeerWorkloadTypes();

}  // namespace rhymes
