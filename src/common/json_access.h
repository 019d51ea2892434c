// Member access into received or opened JSON values, always by reference:
// outside input may be large or deep, and copying a member copies all of it.
#pragma once

#include <nlohmann/json.hpp>

// The member under `key`, or nullptr when the object has none (or the value
// isn't an object).
template <class Json> const Json* find_member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The member under `key`; a null value when it is missing.
template <class Json> const Json& member_or_null(const Json& object, const char* key) {
    static const Json absent;
    const Json* found = find_member(object, key);
    return found ? *found : absent;
}
