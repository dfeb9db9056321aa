/*
 * Turns an art name or path into a sprite that later requests share.
 */
#include "engine/render/Sprite.h"

#include "engine/render/ProceduralArt.h"

#include <map>

namespace eng {

std::shared_ptr<Sprite> Sprite::named(const std::string& path) {
    static std::map<std::string, std::shared_ptr<Sprite>> cache;
    std::string name = path;
    // "Sprites/coin" and "coin" both become "coin" and share one cache entry.
    if (auto slash = name.find_last_of('/'); slash != std::string::npos) name = name.substr(slash + 1);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    std::shared_ptr<Sprite> sprite;
    if (auto tex = art::texture(name)) {
        sprite = std::make_shared<Sprite>();
        sprite->name = name;
        sprite->texture = tex;
        sprite->border = art::sliceBorder(name);
    }
    // Null is stored too, so missing art is looked up only once.
    cache[name] = sprite;
    return sprite;
}

} // namespace eng
