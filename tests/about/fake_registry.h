#pragma once
// A registry in memory that behaves as the Win32 one does at the edges the
// About dialog meets: refused rights, missing keys and values, data that does
// not fit the caller's buffer.

#include "about/registry.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tavrel::test {

struct FakeValue {
    std::uint32_t type = kRegSz;
    std::vector<unsigned char> data;
};

inline FakeValue StringValue(std::string_view bytes, std::uint32_t type = kRegSz)
{
    return FakeValue{type, std::vector<unsigned char>(bytes.begin(), bytes.end())};
}

class FakeRegistry final : public Registry {
public:
    // The rights a normal user is granted on the keys: reading only.
    std::uint32_t grantedAccess = kKeyQueryValue;
    std::map<std::string, std::map<std::string, FakeValue>> keys;
    // Every key asked for, in order, and the number of keys still open.
    std::vector<std::string> openedKeys;
    int openCount = 0;

    void Set(const std::string& key, const std::string& value, FakeValue data) { keys[key][value] = std::move(data); }

    bool OpenKey(std::uint32_t root, std::string_view keyName, std::uint32_t access, Key& key) override
    {
        openedKeys.emplace_back(keyName);
        const auto found = keys.find(std::string(keyName));
        if (root != kHkeyLocalMachine || found == keys.end() || (access & ~grantedAccess) != 0) {
            return false;
        }
        key = reinterpret_cast<Key>(&found->second);
        ++openCount;
        return true;
    }

    bool QueryValue(Key key, std::string_view valueName, std::uint32_t& type, unsigned char* data,
                    std::uint32_t& size) override
    {
        const auto& values = *reinterpret_cast<const std::map<std::string, FakeValue>*>(key);
        const auto found = values.find(std::string(valueName));
        if (found == values.end()) {
            return false;
        }
        const FakeValue& value = found->second;
        const std::uint32_t needed = static_cast<std::uint32_t>(value.data.size());
        type = value.type;
        if (needed > size) {
            size = needed; // the registry reports the size it would need
            return false;
        }
        if (needed > 0) {
            std::memcpy(data, value.data.data(), needed);
        }
        size = needed;
        return true;
    }

    void CloseKey(Key) override { --openCount; }
};

} // namespace tavrel::test
