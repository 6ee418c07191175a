"""The cross-engine benchmark scenes (not on the menu): the workload, and its empty variant.

Everything but the camera is built by the peerWorkload component from PEER_ASSETS."""


def _scene(name, empty):
    return {"name": name, "comment": name + ": the benchmark workload, built in code by peerWorkload.",
            "objects": [{"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
                         "components": [{"type": "Camera", "orthographicSize": 3.6, "backgroundColor": "#000000"}]},
                        {"name": "Workload", "components": [{"type": "peerWorkload", "empty": empty}]}]}


def scene():
    return _scene("PeerWorkload", False)


def empty_scene():
    return _scene("PeerEmpty", True)
