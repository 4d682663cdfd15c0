// What every host object of this host shares: its kind, the probe that asks a
// slot which method it holds, private data, and the owning device.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/objects.hpp"

namespace e2e {

// The host's own names are used unqualified in the method declarations.
using namespace host;

enum class ObjectKind { device, command_list, command_queue, swap_chain, effect_runtime };
const char* KindName(ObjectKind kind);  // the host's interface name

// While the probe runs, a method only notes its name and returns at once.
bool Probing(ObjectKind kind, const char* method);
// A call of a method this host does not play: a failed check.
void Unplayed(ObjectKind kind, const char* method);

template <typename T>
T Zero() {
  return T();
}

// 64-bit values under the bytes of a GUID, as the host keeps them per object.
struct PrivateData {
  struct Entry {
    uint8_t key[sizeof(guid)];
    uint64_t value;
  };
  Entry entries[32];
  int count = 0;
  uint64_t Get(const uint8_t* key) const;
  void Set(const uint8_t* key, uint64_t value);
};

template <typename Interface, ObjectKind Kind>
struct Common : Interface {
  static constexpr ObjectKind kKind = Kind;
  PrivateData private_data;

  uint64_t get_native() const override {
    if (Probing(Kind, "get_native")) return 0;
    return native;
  }
  void get_private_data(const uint8_t* guid, uint64_t* data) const override {
    if (Probing(Kind, "get_private_data")) return;
    *data = private_data.Get(guid);
  }
  void set_private_data(const uint8_t* guid, const uint64_t data) override {
    if (Probing(Kind, "set_private_data")) return;
    private_data.Set(guid, data);
  }
  uint64_t native = 0;  // what get_native answers
};

template <typename Interface, ObjectKind Kind>
struct DeviceObject : Common<Interface, Kind> {
  host::device* get_device() override {
    if (Probing(Kind, "get_device")) return nullptr;
    return owner;
  }
  host::device* owner = nullptr;
};

}  // namespace e2e
