// The world input, movement and targeting: held here in their least form
// until the world view's input lands.

#include "classes/client/interface/interface.h"

void Interface::StopMove() {}

void Interface::SelectObject(std::uint32_t entityId) {
    if (entityId != selectedObjectId) {
        selectedObserver.reset();
        selectedObjectId = 0;
    }
}

void Interface::ClearSelection() {
    SelectObject(0);
    RemoveClickMarker();
}

void Interface::PickAutoTarget() {}
