// ComponentRegistry: maps component type names to factories and to their fields, so
// scene and prefab files can build components and instantiate can copy them.
//
//   registry.add<Coin>("Coin").field("rotateSpeed", &Coin::rotateSpeed).field("model", &Coin::model);
//
// A copy (instantiate) default-constructs the component and copies its registered
// fields; references that pointed inside the copied hierarchy point into the copy.
//
// Field values in JSON: numbers, strings, booleans, [x, y, z] vectors, [r, g, b, a]
// colours, {"ref": "Path/To/Object"} for an object of the same file ("." is the
// prefab's root), {"asset": "Prefabs/Coin"} for a resource, arrays for lists, null.
#pragma once

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/PrefabRef.h"
#include "engine/math/Math.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace eng {

using Json = nlohmann::json;

// Thrown while reading a file; the loader turns it into one log line.
struct ContentError : std::runtime_error {
    // Where in the file the bad value stands; what() holds the message without it.
    std::string jsonPath;
    ContentError(std::string path, const std::string& what) : std::runtime_error(what), jsonPath(std::move(path)) {}
};

// How a field's JSON is resolved while a file loads.
struct FieldReadContext {
    // Place of the value being read, passed on to ContentError. The list codec extends it for each
    // element.
    std::string jsonPath;
    std::function<GameObject*(const std::string& path)> resolvePath;  // same file
    std::function<GameObject*(const std::string& asset)> resolvePrefab; // resources
    // Throws, so the statements after a failed check in a codec never run and need no else branch.
    [[noreturn]] void fail(const std::string& message) const { throw ContentError(jsonPath, message); }
};

// Object mapping from a template to its copy.
using CloneMap = std::unordered_map<const GameObject*, GameObject*>;

// Resource loading for asset-typed fields (std::shared_ptr<T>): modules register theirs.
class Resources;

// Left without a body, so registering a field of an unsupported type fails to compile. Enable lets
// a specialisation cover a whole family of types through enable_if. Each codec has read(); remap()
// exists just where a value can hold references into a copied hierarchy, and callers test for it
// at compile time.
template <class V, class Enable = void>
struct FieldCodec; // specialised below for every supported field type

namespace detail {
GameObject* resolveReference(const Json& j, const FieldReadContext& ctx);
std::shared_ptr<void> loadResourceErased(std::type_index type, const std::string& path);
} // namespace detail

template <>
struct FieldCodec<bool> {
    static void read(bool& v, const Json& j, const FieldReadContext& ctx) {
        if (!j.is_boolean()) ctx.fail("expected a boolean");
        v = j.get<bool>();
    }
};
namespace detail {
// A JSON number as V, or a failure when V cannot hold it: converting an out-of-range
// number is undefined behaviour, so a file must not be able to ask for it.
template <class V>
V numberAs(const Json& j, const FieldReadContext& ctx) {
    // Integer fields take fractions too: 2.7 passes this test and ends up as 2.
    if (!j.is_number()) ctx.fail(std::is_integral_v<V> ? "expected an integer" : "expected a number");
    if constexpr (std::is_integral_v<V>) {
        using Limits = std::numeric_limits<V>;
        bool fits;
        // The JSON library keeps unsigned and signed integers apart. Reading each in its own
        // 64-bit type means the range test sees the true value, not a wrapped one.
        if (j.is_number_unsigned()) {
            fits = j.get<std::uint64_t>() <= static_cast<std::uint64_t>(Limits::max());
        } else if (j.is_number_integer()) {
            auto n = j.get<std::int64_t>();
            // With 63 or more digits, V's maximum is at least that of int64_t, so the upper test
            // is not needed. An unsigned V refuses negatives before the cast that would wrap them.
            fits = Limits::is_signed ? n >= static_cast<std::int64_t>(Limits::min()) &&
                                           (Limits::digits >= 63 || n <= static_cast<std::int64_t>(Limits::max()))
                                     : n >= 0 && static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(Limits::max());
        } else {
            // 2^digits is exact in a double; a float field value truncates toward zero.
            double d = j.get<double>();
            // For a 32-bit int the bound is 2147483648: 2147483647.9 fits and truncates to the
            // maximum, while 2147483648 is refused. An unsigned field accepts -0.9, which
            // truncates to 0. NaN fails both comparisons and is refused.
            double bound = std::ldexp(1.0, Limits::digits);
            fits = d > (Limits::is_signed ? -bound - 1 : -1.0) && d < bound;
        }
        if (!fits) ctx.fail("number out of range for an integer field");
        // Converts from the type the number is stored in, since a large 64-bit integer would lose
        // its low digits on the way through a double.
        if (j.is_number_float()) return static_cast<V>(j.get<double>());
        if (j.is_number_unsigned()) return static_cast<V>(j.get<std::uint64_t>());
        return static_cast<V>(j.get<std::int64_t>());
    } else {
        double d = j.get<double>();
        // Written as a negated comparison so that NaN, for which every comparison is false, is
        // refused along with values such as 1e39 for a float.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<V>::max())))
            ctx.fail("number out of range");
        return static_cast<V>(d);
    }
}
} // namespace detail

template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_arithmetic_v<V> && !std::is_same_v<V, bool>>> {
    // Covers the arithmetic types other than bool, so a char field is read as a number, not as a
    // letter.
    static void read(V& v, const Json& j, const FieldReadContext& ctx) { v = detail::numberAs<V>(j, ctx); }
};
template <class V>
struct FieldCodec<V, std::enable_if_t<std::is_enum_v<V>>> {
    // Files store the enumerator's number, so reordering an enum changes what existing files mean.
    // Unlike integer fields, a fraction or even 1.0 is refused.
    static void read(V& v, const Json& j, const FieldReadContext& ctx) {
        if (!j.is_number_integer()) ctx.fail("expected an integer");
        v = static_cast<V>(detail::numberAs<int>(j, ctx));
    }
};
template <>
struct FieldCodec<std::string> {
    static void read(std::string& v, const Json& j, const FieldReadContext& ctx) {
        if (!j.is_string()) ctx.fail("expected a string");
        v = j.get<std::string>();
    }
};
// Writes to consecutive floats from out on, so callers that pass &v.x rely on the members lying
// next to each other in order. When minCount allows a shorter array, the floats beyond it keep the
// values the caller put there.
template <int N>
inline void readFloats(float* out, const Json& j, const FieldReadContext& ctx, int minCount = N) {
    if (!j.is_array() || static_cast<int>(j.size()) < minCount || static_cast<int>(j.size()) > N)
        ctx.fail("expected an array of " + std::to_string(N) + " numbers");
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) ctx.fail("expected a number at index " + std::to_string(i));
        double d = j[i].get<double>();
        // Tested before the cast, because converting a double beyond float's range is undefined
        // behaviour. The negated form also refuses NaN.
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            ctx.fail("number out of range at index " + std::to_string(i));
        out[i] = static_cast<float>(d);
    }
}
template <>
struct FieldCodec<Vec2> {
    static void read(Vec2& v, const Json& j, const FieldReadContext& ctx) { readFloats<2>(&v.x, j, ctx); }
};
template <>
struct FieldCodec<Vec3> {
    static void read(Vec3& v, const Json& j, const FieldReadContext& ctx) { readFloats<3>(&v.x, j, ctx); }
};
template <>
struct FieldCodec<Vec4> {
    static void read(Vec4& v, const Json& j, const FieldReadContext& ctx) { readFloats<4>(&v.x, j, ctx); }
};
template <>
struct FieldCodec<Color> {
    static void read(Color& v, const Json& j, const FieldReadContext& ctx) {
        // Starts at opaque white, so a colour given without alpha ends up with alpha 1.
        float f[4] = {1, 1, 1, 1};
        if (j.is_string()) {
            std::string s = j.get<std::string>();
            // A "#" and three pairs of digits make 7 characters; a fourth pair for alpha makes 9.
            if (s.size() != 7 && s.size() != 9) ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
            auto hex = [&](char c) {
                if (c >= '0' && c <= '9') return c - '0';
                if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
            };
            if (s[0] != '#') ctx.fail("expected a colour \"#rrggbb\" or \"#rrggbbaa\"");
            // Seven characters give i = 0 to 2, nine give 0 to 3. In "#ff8000" the second pair is
            // 8 * 16 + 0 = 128, so green is 128 / 255 = 0.502.
            for (size_t i = 0; i * 2 + 2 < s.size(); ++i)
                f[i] = static_cast<float>(hex(s[1 + i * 2]) * 16 + hex(s[2 + i * 2])) / 255.0f;
        } else {
            readFloats<4>(f, j, ctx, 3);
        }
        v = Color(f[0], f[1], f[2], f[3]);
    }
};
// Euler degrees in files.
template <>
struct FieldCodec<Quat> {
    static void read(Quat& v, const Json& j, const FieldReadContext& ctx) {
        Vec3 e;
        readFloats<3>(&e.x, j, ctx);
        v = math::euler(e);
    }
};
template <>
struct FieldCodec<Ref<GameObject>> {
    static void read(Ref<GameObject>& v, const Json& j, const FieldReadContext& ctx) {
        GameObject* g = detail::resolveReference(j, ctx);
        v = g ? g->refAs<GameObject>() : Ref<GameObject>();
    }
    // Objects that are not in the map lie outside the copied hierarchy, and references to them
    // stay as they are.
    static void remap(Ref<GameObject>& v, const CloneMap& m) {
        if (auto it = m.find(v.get()); it != m.end()) v = it->second->refAs<GameObject>();
    }
};
template <>
struct FieldCodec<Ref<Transform>> {
    static void read(Ref<Transform>& v, const Json& j, const FieldReadContext& ctx) {
        GameObject* g = detail::resolveReference(j, ctx);
        v = g ? g->refAs<Transform>() : Ref<Transform>();
    }
    // The map is keyed by game object, so the transform is looked up through its owner; an empty
    // reference must leave before that dereference.
    static void remap(Ref<Transform>& v, const CloneMap& m) {
        if (!v) return;
        if (auto it = m.find(&v->gameObject()); it != m.end()) v = it->second->refAs<Transform>();
    }
};
template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static void read(Ref<C>& v, const Json& j, const FieldReadContext& ctx) {
        GameObject* g = detail::resolveReference(j, ctx);
        if (!g) {
            v.reset();
            return;
        }
        C* c = g->getComponent<C>();
        // A reference that names an object without the component is an error in the file, not an
        // empty reference.
        if (!c) ctx.fail("object \"" + g->name() + "\" has no component of the field's type");
        v = c->template refAs<C>();
    }
    static void remap(Ref<C>& v, const CloneMap& m) {
        C* c = v.get();
        if (!c) return;
        auto it = m.find(&c->gameObject());
        if (it == m.end()) return;
        // The copy's component of the same position among its kind.
        auto src = c->gameObject().template getComponents<C>();
        auto dst = it->second->template getComponents<C>();
        // Position tells several components of one type apart: if c is src[1], v becomes dst[1].
        // This relies on the copy holding its components in the same order. c was taken before the
        // loop, so assigning v does not change what is compared.
        for (size_t i = 0; i < src.size() && i < dst.size(); ++i)
            if (src[i] == c) v = dst[i]->template refAs<C>();
    }
};
// {"asset": "path"} stays a path, built when first used; a reference of the same file
// is kept as one.
template <class C>
struct FieldCodec<PrefabRef<C>> {
    static void read(PrefabRef<C>& v, const Json& j, const FieldReadContext& ctx) {
        if (j.is_object()) {
            if (auto it = j.find("asset"); it != j.end() && it->is_string()) {
                const std::string path = it->get<std::string>();
                // Built here to check the path and the component, so that a bad reference fails
                // while the file loads and not at first use. The field itself keeps just the path.
                auto root = Resources::buildPrefab(path);
                if (!root) ctx.fail("prefab \"" + path + "\" could not be loaded");
                if (!root->getComponent<C>()) ctx.fail("object \"" + root->name() + "\" has no component of the field's type");
                v = PrefabRef<C>::asset(path);
                return;
            }
        }
        // Null, "ref" and malformed values go through the plain reference codec, which also
        // reports the errors.
        Ref<C> target;
        FieldCodec<Ref<C>>::read(target, j, ctx);
        v = PrefabRef<C>(std::move(target));
    }
    static void remap(PrefabRef<C>& v, const CloneMap& m) {
        // A field that holds a path has no object inside the template to redirect.
        if (v.path().empty()) FieldCodec<Ref<C>>::remap(v.target(), m);
    }
};
// Resources (materials, clips, sprites ...): {"asset": "path"}.
template <class R>
struct FieldCodec<std::shared_ptr<R>> {
    static void read(std::shared_ptr<R>& v, const Json& j, const FieldReadContext& ctx) {
        if (j.is_null()) {
            v.reset();
            return;
        }
        std::string path;
        // A bare string is accepted as shorthand for the {"asset": ...} form.
        if (j.is_string()) path = j.get<std::string>();
        else if (j.is_object() && j.contains("asset") && j["asset"].is_string()) path = j["asset"].get<std::string>();
        else ctx.fail("expected {\"asset\": \"path\"}");
        // The pointer arrives without its type and the cast checks nothing, so whatever is loaded
        // for typeid(R) must really be an R.
        v = std::static_pointer_cast<R>(detail::loadResourceErased(std::type_index(typeid(R)), path));
        if (!v) ctx.fail("resource \"" + path + "\" could not be loaded");
    }
};
template <class V>
struct FieldCodec<std::vector<V>> {
    static void read(std::vector<V>& v, const Json& j, const FieldReadContext& ctx) {
        if (!j.is_array()) ctx.fail("expected an array");
        // Replaces whatever the list held, defaults from the constructor included, so an empty
        // array empties it.
        v.assign(j.size(), V{});
        // A copy, so that each element can carry its own path while the resolvers stay the same.
        // An error in the third element of "points" is reported at "points[2]", and nested lists
        // add a further index.
        FieldReadContext sub = ctx;
        for (size_t i = 0; i < j.size(); ++i) {
            sub.jsonPath = ctx.jsonPath + "[" + std::to_string(i) + "]";
            FieldCodec<V>::read(v[i], j[i], sub);
        }
    }
    static void remap(std::vector<V>& v, const CloneMap& m) {
        // Lists of plain values have nothing to redirect, and for them the loop is not compiled.
        if constexpr (requires(V& x) { FieldCodec<V>::remap(x, m); })
            for (auto& x : v) FieldCodec<V>::remap(x, m);
    }
};

// Keeps one TypeInfo per name and a second index by C++ type. add() fills in the entry and returns
// a Builder that appends fields to it; loaders then use create and read, and copying uses copy,
// without knowing the concrete type.
class ComponentRegistry {
public:
    struct FieldInfo {
        std::string name;
        std::function<void(Component&, const Json&, const FieldReadContext&)> read;
        std::function<void(const Component&, Component&, const CloneMap&)> copy;
    };
    struct TypeInfo {
        std::string name;
        // type_index has no default constructor, so void stands in until add() sets the real type.
        std::type_index type = std::type_index(typeid(void));
        std::function<std::shared_ptr<Component>()> create;
        std::vector<FieldInfo> fields;
        const FieldInfo* findField(const std::string& n) const;
    };

    template <class T>
    class Builder {
    public:
        // Holds a reference into the registry's map, so the fields land directly in the stored
        // entry.
        Builder(TypeInfo& info) : mInfo(info) {}
        template <class V>
        Builder& field(const std::string& name, V T::*member) {
            FieldInfo f;
            f.name = name;
            f.read = [member](Component& c, const Json& j, const FieldReadContext& ctx) {
                // The downcast is unchecked: the component passed in must be a T, as one made by
                // the same TypeInfo's create is.
                FieldCodec<V>::read(static_cast<T&>(c).*member, j, ctx);
            };
            f.copy = [member](const Component& src, Component& dst, const CloneMap& map) {
                V& value = static_cast<T&>(dst).*member;
                // Copies first, then redirects: after the assignment a reference still points into
                // the template, and remap() moves it to the copy where the map has a counterpart.
                value = static_cast<const T&>(src).*member;
                if constexpr (requires { FieldCodec<V>::remap(value, map); }) FieldCodec<V>::remap(value, map);
            };
            // Fields keep their registration order, and findField() returns the first one with a
            // given name.
            mInfo.fields.push_back(std::move(f));
            return *this;
        }

    private:
        TypeInfo& mInfo;
    };

    static ComponentRegistry& instance();

    template <class T>
    Builder<T> add(const std::string& name) {
        TypeInfo& info = mByName[name];
        // Registering a name again starts from a clean entry, so its fields are not listed twice.
        info = TypeInfo{};
        info.name = name;
        info.type = std::type_index(typeid(T));
        // Goes through Component::make so that mHearsTriggers is set from the concrete type.
        info.create = [] { return Component::make<T>(); };
        // std::map does not move its elements when others are added, so this pointer and the
        // Builder's reference stay valid as more types are registered.
        mByType[info.type] = &info;
        return Builder<T>(info);
    }

    const TypeInfo* find(const std::string& name) const;
    const TypeInfo* find(const Component& c) const;
    std::vector<std::string> names() const;

private:
    // Owns the entries and keeps them sorted, which gives names() its alphabetical order.
    std::map<std::string, TypeInfo> mByName;
    // Points into mByName, so erasing an entry there would leave a dangling pointer here.
    std::unordered_map<std::type_index, TypeInfo*> mByType;
};

} // namespace eng
