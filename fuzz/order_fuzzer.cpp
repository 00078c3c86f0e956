// libFuzzer target over the orders' readers. The first byte picks the kind
// (as a digit or any byte, modulo 9); the rest is read as the XML form
// (Order::LoadXml on the root element) and as the binary record
// (Order::Load), each into a fresh order, which is then copied into an order
// of every kind.

#include "classes/common/file_helper.h"
#include "classes/entities/order.h"

#include "engine/core/data.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <tinyxml2.h>

namespace {

constexpr std::int32_t kKinds = 9;

void Require(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CopyIntoEveryKind(const Order& order) {
    for (std::int32_t kind = 0; kind < kKinds; ++kind) {
        std::unique_ptr<Order> copy = Order::Create(kind);
        copy->CopyFrom(order);
        Require(copy->state == order.state);
    }
}

} // namespace

// The entity tests feed this entry too; the fuzz target names it
// LLVMFuzzerTestOneInput when it links (fuzz/CMakeLists.txt).
extern "C" int OrderFuzzEntry(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::int32_t kind = (data[0] >= '0' && data[0] <= '9' ? data[0] - '0' : data[0]) % kKinds;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    tinyxml2::XMLDocument document;
    if (document.Parse(text, length) == tinyxml2::XML_SUCCESS && document.RootElement() != nullptr) {
        std::unique_ptr<Order> order = Order::Create(kind);
        order->LoadXml(*document.RootElement());
        CopyIntoEveryKind(*order);
    }

    FileReader reader;
    if (length > 0) {
        engine::Data bytes;
        bytes.copy(data + 1, static_cast<std::int32_t>(length));
        reader.SetData(std::move(bytes));
    }
    std::unique_ptr<Order> order = Order::Create(kind);
    order->Load(reader);
    Require(reader.GetPosition() <= reader.GetSize());
    CopyIntoEveryKind(*order);
    return 0;
}
