/*
 * Turns JSON text into worldless trees of game objects, and copies such trees. Reading makes two
 * passes over one parsed document: the first builds objects and components and queues their field
 * blocks, the second reads the queued values once references can resolve. A prefab instance is a
 * copy of a template obtained from Resources, so the cloning code at the end serves the reader
 * too. Problems found while building travel as exceptions to the two text readers, which log one
 * message and hand back nothing.
 */
#include "engine/core/SceneLoader.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/Resources.h"
#include "engine/json/Json.h"

#include <algorithm>
#include <cstdint>

namespace eng {
namespace {

// Owns neither pointer: the component belongs to the tree being built and the fields to the parsed
// document, so both must stay alive and in place until the second pass ends.
struct PendingFields {
    Component* component;
    const Json* fields;
    std::string jsonPath;
};

// Builds one file's objects. Pass one makes objects and components; pass two reads
// fields, when every object a reference may name exists.
class FileReader {
public:
    explicit FileReader(std::string label) : mLabel(std::move(label)) {}

    // `depth` is 1 for a root object.
    std::shared_ptr<GameObject> object(const Json& j, const std::string& path, int depth = 1) {
        expect(j.is_object(), path, "expected an object");
        std::shared_ptr<GameObject> g;
        if (auto it = j.find("prefab"); it != j.end()) {
            expect(it->is_string(), path + ".prefab", "expected a prefab path");
            auto tpl = Resources::loadPrefab(it->get<std::string>());
            expect(tpl != nullptr, path + ".prefab", "prefab \"" + it->get<std::string>() + "\" could not be loaded");
            TreeSize size = measure(*tpl);
            // The instance's root itself sits at `depth`, so the lowest level is depth - 1 +
            // height: a template three levels high placed at depth 2 reaches level 4.
            checkLimits(path, depth - 1 + size.height, size.objects);
            // The template is shared by all users of the prefab, so the instance is a copy, and
            // the steps below change only that copy.
            g = cloneHierarchy(*tpl);
            // Runs before this entry's own components and children are added, so targets are
            // looked up only among what the template brought.
            overrides(*g, j, path);
        } else {
            checkLimits(path, depth, 1);
            g = std::make_shared<GameObject>();
        }
        header(*g, j, path);
        if (auto it = j.find("components"); it != j.end()) {
            expect(it->is_array(), path + ".components", "expected an array");
            for (size_t i = 0; i < it->size(); ++i) component(*g, (*it)[i], path + ".components[" + std::to_string(i) + "]");
        }
        if (auto it = j.find("children"); it != j.end()) {
            expect(it->is_array(), path + ".children", "expected an array");
            for (size_t i = 0; i < it->size(); ++i) {
                auto child = object((*it)[i], path + ".children[" + std::to_string(i) + "]", depth + 1);
                // The false keeps the pose just read from the file as the local pose; keeping the
                // world pose would recompute it against the new parent.
                child->transform().setParent(&g->transform(), false);
            }
        }
        return g;
    }

    // Pass two. `resolve` maps a reference path to an object of this file.
    void readFields(const std::function<GameObject*(const std::string&)>& resolve) {
        FieldReadContext ctx;
        ctx.resolvePath = resolve;
        // The shared_ptr ends with this expression, so the raw pointer is good only while another
        // holder, such as the Resources cache, keeps the template.
        ctx.resolvePrefab = [](const std::string& asset) { return Resources::loadPrefab(asset).get(); };
        // Entries are read in the order they were queued: an instance's overrides, then the
        // components its entry adds, then those of its children.
        for (auto& p : mPending) {
            const auto* info = ComponentRegistry::instance().find(*p.component);
            for (auto& [key, value] : p.fields->items()) {
                // Set anew for each key before anything can fail, so the context names the exact
                // spot, for example $.root.components[0].fields.rotateSpeed.
                ctx.jsonPath = p.jsonPath + "." + key;
                const auto* field = info ? info->findField(key) : nullptr;
                if (!field) ctx.fail("unknown field \"" + key + "\" of " + (info ? info->name : "component"));
                field->read(*p.component, value, ctx);
            }
        }
    }

    [[noreturn]] void fail(const std::string& path, const std::string& message) { throw ContentError(path, message); }
    void expect(bool ok, const std::string& path, const std::string& message) {
        if (!ok) fail(path, message);
    }

private:
    // Height counts levels with the object itself as level 1, and `objects` counts the whole tree.
    // A root with two children, one of which has a child, gives height 3 and 4 objects.
    struct TreeSize {
        int height = 0;
        size_t objects = 0;
    };

    // A template obeyed these limits when it loaded, so the recursion stays shallow.
    static TreeSize measure(const GameObject& g) {
        TreeSize size{1, 1};
        for (Transform* child : g.transform().children()) {
            TreeSize c = measure(child->gameObject());
            size.height = std::max(size.height, c.height + 1);
            size.objects += c.objects;
        }
        return size;
    }

    // Checked before anything is built, so a file that asks for millions of objects
    // fails at once instead of exhausting memory.
    void checkLimits(const std::string& path, int depth, size_t objects) {
        expect(depth <= SceneLoader::kMaxDepth, path,
               "objects nest deeper than " + std::to_string(SceneLoader::kMaxDepth) + " levels");
        // The sum runs over the whole file, so many small instances meet the same limit as one big
        // tree: after 19990 objects, a prefab of 11 makes 20001 and fails.
        mObjects += objects;
        expect(mObjects <= SceneLoader::kMaxObjects, path,
               "more than " + std::to_string(SceneLoader::kMaxObjects) + " objects in one file");
    }

    // Changes only what the file gives. Values start from the object's current ones, so an
    // instance keeps its template's name, tag, layer and pose for each key left out.
    void header(GameObject& g, const Json& j, const std::string& path) {
        FieldReadContext ctx;
        // Picks the codec from the type of `out` and returns true only when the key is present,
        // which is what lets the callers below skip their setters.
        auto readOpt = [&](const char* key, auto& out) {
            if (auto it = j.find(key); it != j.end()) {
                ctx.jsonPath = path + "." + key;
                FieldCodec<std::decay_t<decltype(out)>>::read(out, *it, ctx);
                return true;
            }
            return false;
        };
        std::string name = g.name(), tag = g.tag();
        // A plain object has nothing to inherit a name from, so the key is required there; an
        // instance may omit it.
        if (readOpt("name", name)) g.setName(name);
        else if (!j.contains("prefab")) fail(path, "object without a \"name\"");
        if (readOpt("tag", tag)) g.setTag(tag);
        if (auto it = j.find("layer"); it != j.end()) {
            // Stays -1 for a value of another type or an integer outside 0 to 31, so these cases
            // all end in the check below. The range is tested on 64 bits before the cast, so
            // 4294967296 is refused rather than cut down to 0.
            int layer = -1;
            if (it->is_string()) layer = Layers::nameToLayer(it->get<std::string>());
            else if (it->is_number_integer() && it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() < 32)
                layer = static_cast<int>(it->get<std::int64_t>());
            expect(layer >= 0 && layer < 32, path + ".layer", "unknown layer");
            g.setLayer(layer);
        }
        bool active = g.activeSelf();
        if (readOpt("active", active)) g.setActive(active);
        Vec3 v = g.transform().localPosition();
        if (readOpt("position", v)) g.transform().setLocalPosition(v);
        // Can start at zero instead of the current rotation, because it is applied only when the
        // file has the key.
        Vec3 e;
        if (readOpt("rotation", e)) g.transform().setLocalRotation(math::euler(e));
        Vec3 s = g.transform().localScale();
        if (readOpt("scale", s)) g.transform().setLocalScale(s);
    }

    // Creates and attaches the component but leaves its fields for the second pass, since a
    // reference among them may name an object further down the file.
    void component(GameObject& g, const Json& j, const std::string& path) {
        expect(j.is_object(), path, "expected an object");
        auto type = j.find("type");
        expect(type != j.end() && type->is_string(), path + ".type", "component without a \"type\"");
        const auto* info = ComponentRegistry::instance().find(type->get<std::string>());
        expect(info != nullptr, path + ".type", "unknown component type \"" + type->get<std::string>() + "\"");
        auto c = info->create();
        if (auto it = j.find("enabled"); it != j.end()) {
            expect(it->is_boolean(), path + ".enabled", "expected a boolean");
            c->setEnabled(it->get<bool>());
        }
        if (auto it = j.find("fields"); it != j.end()) {
            expect(it->is_object(), path + ".fields", "expected an object");
            // Queued before attach takes over `c`. The component itself does not move, so the raw
            // pointer still names it afterwards.
            mPending.push_back({c.get(), &*it, path + ".fields"});
        }
        g.attach(std::move(c));
    }

    // {"overrides": {"Child/Path": {"TypeName": {fields}}}} on a prefab instance.
    void overrides(GameObject& g, const Json& j, const std::string& path) {
        auto it = j.find("overrides");
        if (it == j.end()) return;
        expect(it->is_object(), path + ".overrides", "expected an object");
        for (auto& [target, byType] : it->items()) {
            std::string p = path + ".overrides." + target;
            // The root's two spellings are handled here because Transform::find searches below the
            // transform it is called on and does not return that transform itself.
            GameObject* obj = (target.empty() || target == ".") ? &g : nullptr;
            if (!obj)
                if (Transform* t = g.transform().find(target)) obj = &t->gameObject();
            expect(obj != nullptr, p, "the prefab has no object \"" + target + "\"");
            expect(byType.is_object(), p, "expected an object of component types");
            for (auto& [typeName, fields] : byType.items()) {
                const auto* info = ComponentRegistry::instance().find(typeName);
                expect(info != nullptr, p + "." + typeName, "unknown component type");
                // Types are compared by registry entry and the search stops at the first match, so
                // when an object carries two components of one type, the override reaches the
                // first.
                Component* found = nullptr;
                for (auto& c : obj->components())
                    if (ComponentRegistry::instance().find(*c) == info) {
                        found = c.get();
                        break;
                    }
                expect(found != nullptr, p + "." + typeName, "the object has no such component");
                expect(fields.is_object(), p + "." + typeName, "expected an object of fields");
                // Only the listed fields are read later; the others keep the values that cloning
                // copied from the template.
                mPending.push_back({found, &fields, p + "." + typeName});
            }
        }
    }

    std::string mLabel;
    std::vector<PendingFields> mPending;
    size_t mObjects = 0;
};

// On true, `out` is an object with an integer version from 1 to kVersion, so callers can go
// straight to their top-level key. Each failure is logged here, once.
bool parse(const std::string& text, const std::string& label, Json& out) {
    try {
        // The last argument turns off exceptions for bad syntax, which then yields a discarded
        // value; anything still thrown is brought to that same state by the handler.
        out = Json::parse(text, nullptr, false);
    } catch (const std::exception&) {
        out = Json::value_t::discarded;
    }
    if (out.is_discarded()) {
        // Parsed again only to say where: the reader itself does not track the path.
        json::ParseFailure failure = json::parseFailure(text);
        Log::error("scene", label + ": " + failure.path + ": not valid JSON (" + failure.message + ")");
        return false;
    }
    if (!out.is_object()) {
        Log::error("scene", label + ": $: expected an object");
        return false;
    }
    auto v = out.find("version");
    // The type is tested before the value is read, because reading a number from a string would
    // throw, and both callers run this outside their try blocks. A version written as 1.0 is not
    // an integer and is refused.
    if (v == out.end() || !v->is_number_integer() || v->get<std::int64_t>() < 1 ||
        v->get<std::int64_t>() > SceneLoader::kVersion) {
        Log::error("scene", label + ": $.version: expected a version from 1 to " + std::to_string(SceneLoader::kVersion));
        return false;
    }
    return true;
}

bool readFile(const std::string& assetPath, std::string& text) {
    if (Resources::readText(assetPath, text)) return true;
    Log::error("scene", assetPath + ": cannot be read");
    return false;
}

} // namespace

// Builds into a local list and moves it out as the last step, so after a failure `outRoots` still
// holds whatever the caller passed in.
bool SceneLoader::readSceneText(const std::string& text, const std::string& label,
                                std::vector<std::shared_ptr<GameObject>>& outRoots) {
    // Must live until readFields returns, as the queued field blocks point into it.
    Json doc;
    if (!parse(text, label, doc)) return false;
    FileReader reader(label);
    std::vector<std::shared_ptr<GameObject>> roots;
    try {
        auto objects = doc.find("objects");
        reader.expect(objects != doc.end() && objects->is_array(), "$.objects", "expected an array of objects");
        for (size_t i = 0; i < objects->size(); ++i)
            roots.push_back(reader.object((*objects)[i], "$.objects[" + std::to_string(i) + "]"));
        // Splits at the first slash: "Level/Door/Handle" takes a root named "Level" and searches
        // it for "Door/Handle". If several roots share the name, a failed descent goes on to the
        // next one, while a bare name gives the first.
        reader.readFields([&](const std::string& path) -> GameObject* {
            size_t slash = path.find('/');
            std::string first = path.substr(0, slash);
            for (auto& r : roots)
                if (r->name() == first) {
                    if (slash == std::string::npos) return r.get();
                    Transform* t = r->transform().find(path.substr(slash + 1));
                    if (t) return &t->gameObject();
                }
            return nullptr;
        });
    } catch (const ContentError& e) {
        // This handler stands apart to report the JSON path that ContentError carries; other
        // exceptions offer only their text.
        Log::error("scene", label + ": " + e.jsonPath + ": " + e.what());
        return false;
    } catch (const std::exception& e) {
        Log::error("scene", label + ": " + e.what());
        return false;
    }
    outRoots = std::move(roots);
    return true;
}

std::shared_ptr<GameObject> SceneLoader::readPrefabText(const std::string& text, const std::string& label) {
    Json doc;
    if (!parse(text, label, doc)) return nullptr;
    FileReader reader(label);
    std::shared_ptr<GameObject> root;
    try {
        auto r = doc.find("root");
        reader.expect(r != doc.end(), "$.root", "a prefab needs a \"root\" object");
        root = reader.object(*r, "$.root");
        // Paths start below the root, so its own name is not part of them. `root` is captured by
        // reference and is already set when the second pass calls this.
        reader.readFields([&](const std::string& path) -> GameObject* {
            if (path == "." || path.empty()) return root.get();
            Transform* t = root->transform().find(path);
            return t ? &t->gameObject() : nullptr;
        });
    } catch (const ContentError& e) {
        Log::error("scene", label + ": " + e.jsonPath + ": " + e.what());
        return nullptr;
    } catch (const std::exception& e) {
        Log::error("scene", label + ": " + e.what());
        return nullptr;
    }
    return root;
}

bool SceneLoader::readScene(const std::string& assetPath, std::vector<std::shared_ptr<GameObject>>& outRoots) {
    std::string text;
    // The && stops after a failed read, which readFile has already logged, so one failure gives
    // one message.
    return readFile(assetPath, text) && readSceneText(text, assetPath, outRoots);
}

std::shared_ptr<GameObject> SceneLoader::readPrefab(const std::string& assetPath) {
    std::string text;
    if (!readFile(assetPath, text)) return nullptr;
    return readPrefabText(text, assetPath);
}

namespace {
// Queued until all objects are cloned, because copying a reference needs the finished map.
struct ClonePair {
    const Component* src;
    Component* dst;
};

// Copies one object and, depth first, its children. Components are created with their default
// fields and only noted in `comps`; cloneAll fills them in.
std::shared_ptr<GameObject> cloneNode(const GameObject& src, CloneMap& map, std::vector<ClonePair>& comps) {
    auto g = std::make_shared<GameObject>(src.name());
    g->setTag(src.tag());
    g->setLayer(src.layer());
    g->setActive(src.activeSelf());
    g->transform().setLocalPosition(src.transform().localPosition());
    g->transform().setLocalRotation(src.transform().localRotation());
    g->transform().setLocalScale(src.transform().localScale());
    // Links each original to its copy, so that references inside the copied trees can be pointed
    // at the copies.
    map[&src] = g.get();
    for (auto& c : src.components()) {
        // In a live hierarchy an object may still list components already destroyed; these get no
        // copy.
        if (c->destroyed()) continue;
        const auto* info = ComponentRegistry::instance().find(*c);
        if (!info) {
            Log::warningOnce("scene", typeid(*c).name(), std::string("a component type without registration is not copied: ") +
                                                            typeid(*c).name());
            continue;
        }
        auto copy = info->create();
        copy->setEnabled(c->enabled());
        // Unregistered types were skipped above, so each queued pair has a registry entry. Both
        // pointers are taken before attach receives ownership of the copy.
        comps.push_back({c.get(), copy.get()});
        g->attach(std::move(copy));
    }
    for (Transform* child : src.transform().children()) {
        // Skipping a destroyed child leaves out its whole subtree, and none of it enters the map.
        if (child->gameObject().destroyed()) continue;
        auto cc = cloneNode(child->gameObject(), map, comps);
        cc->transform().setParent(&g->transform(), false);
    }
    return g;
}

// One map and one queue serve all roots, and fields are copied only after the last root exists.
// With roots A and B, a reference in A to something in B can then find its copy. Results keep the
// order of `originals`, whose entries must not be null.
std::vector<std::shared_ptr<GameObject>> cloneAll(const std::vector<const GameObject*>& originals) {
    CloneMap map;
    std::vector<ClonePair> comps;
    std::vector<std::shared_ptr<GameObject>> roots;
    roots.reserve(originals.size());
    for (const GameObject* o : originals) roots.push_back(cloneNode(*o, map, comps));
    for (auto& p : comps) {
        // Needs no null check, since cloneNode queues a component only after finding its entry.
        const auto* info = ComponentRegistry::instance().find(*p.src);
        for (auto& f : info->fields) f.copy(*p.src, *p.dst, map);
    }
    return roots;
}
} // namespace

std::shared_ptr<GameObject> cloneHierarchy(const GameObject& original) { return cloneAll({&original}).front(); }

std::vector<std::shared_ptr<GameObject>> cloneHierarchies(const std::vector<std::shared_ptr<GameObject>>& originals) {
    std::vector<const GameObject*> all;
    all.reserve(originals.size());
    for (const auto& o : originals) all.push_back(o.get());
    return cloneAll(all);
}

} // namespace eng
