/*
 * Both lookups go through the root's current children on each call and store nothing, so there is
 * no list to refresh.
 */
#include "levels/LevelPack.h"

#include "engine/core/GameObject.h"

eng::Transform* LevelPack::GetCurrentGoal() const { return transform().find("WinArea"); }

std::vector<eng::Transform*> LevelPack::GetPadArea() const {
    std::vector<eng::Transform*> pads;
    for (eng::Transform* child : transform().children())
        if (child->gameObject().compareTag("DrawArea")) pads.push_back(child);
    return pads;
}
