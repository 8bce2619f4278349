// The handle table of one front (the WinInet-style and the WinHTTP-style calls each
// keep one): handles are opaque non-zero values, each naming one object of one of the
// front's kinds. Shared by the fronts' own files only.
//
// A lookup hands out a reference of its own, so an object lives on while a call uses
// it even when another thread closes its handle meanwhile; children hold their parents
// the same way. Handles are never reused within a process. Safe for any number of
// threads.
#pragma once

#include "platform/net/internet_types.h"

#include <memory>
#include <mutex>
#include <unordered_map>
#include <variant>

namespace kesmora::platform {

template <typename... Kinds> class HandleTable {
public:
    // Handles count up from `first` in steps of 4 (each front starts at its own value).
    explicit HandleTable(HINTERNET first) : next_(first) {}

    // A new handle for `object`; 0 for a null object.
    template <typename Kind> HINTERNET Add(std::shared_ptr<Kind> object) {
        if (object == nullptr)
            return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        const HINTERNET handle = next_;
        next_ += 4;
        objects_.emplace(handle, std::move(object));
        return handle;
    }

    // The object of kind `Kind` behind `handle`; null when the handle is unknown, closed
    // or names an object of another kind.
    template <typename Kind> std::shared_ptr<Kind> Find(HINTERNET handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = objects_.find(handle);
        if (found == objects_.end())
            return nullptr;
        const auto* object = std::get_if<std::shared_ptr<Kind>>(&found->second);
        return object != nullptr ? *object : nullptr;
    }

    // The handle names an object of any kind.
    bool Contains(HINTERNET handle) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return objects_.count(handle) > 0;
    }

    // Forgets the handle; false when it was unknown or already closed. The object goes
    // (when this was its last reference) outside the lock: ending a session ends its
    // connections.
    bool Close(HINTERNET handle) {
        typename Map::node_type node;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            node = objects_.extract(handle);
        }
        return !node.empty();
    }

private:
    using Map = std::unordered_map<HINTERNET, std::variant<std::shared_ptr<Kinds>...>>;
    mutable std::mutex mutex_;
    Map objects_;
    HINTERNET next_;
};

} // namespace kesmora::platform
