#pragma once

// The workshop's upgrade types and their lines: which quantity a type
// stands for, the limit an item prototype sets it, and the row a window
// lists for it.

#include <cstdint>

class DialogList;
class EntityPrototype;

// The last upgrade type; 34 and above stand for none.
inline constexpr std::int32_t kLastUpgradeType = 33;

// The id of the quantity an upgrade type stands for: a stat for types
// 0..18, a skill modifier kind for 19..33; 81 for any other.
std::int32_t UpgradeSlotToParam(std::int32_t type);

// The limit of an upgrade type on items of a prototype: its own limit for
// types 0..18, 10 for 19..33, 0 otherwise (and for a prototype that is no
// item's).
std::int32_t UpgradeLimitOf(const EntityPrototype* prototype, std::int32_t type);

// Adds an enabled row to a list: the key's text followed by " level/limit",
// with the type as its data value.
void AddUpgradeRow(const char* key, std::int32_t type, DialogList& list, std::int32_t level, std::int32_t limit);
