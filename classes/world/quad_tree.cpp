/*
 * Files objects in a fixed tree of ground rectangles and answers which of them overlap a given
 * area. Add, Remove and MoveObject all find a node by walking down from the root with a rectangle,
 * so an object is found again only while its rectangle still leads to the node it was filed in.
 * MoveObject therefore looks up the old and the new place before it changes either list. Queries
 * gather the lists of the nodes they touch, then sift them by each object's own rectangle.
 */
#include "classes/world/quad_tree.h"

#include "engine/core/log.h"

#include <algorithm>
#include <cmath>

namespace {

// How many objects ahead of the one tested the walk asks for memory.
constexpr std::size_t kPrefetchAhead = 8;

// Strict comparisons, so touching edges do not count: 0..10 and 10..20 do not overlap.
bool StrictlyOverlaps(const GroundRect& a, const GroundRect& b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

bool Contains(const GroundRect& outer, const GroundRect& inner) {
    return !(inner.minX < outer.minX || outer.maxX < inner.maxX || inner.minY < outer.minY || outer.maxY < inner.maxY);
}

// The four quarters, in the tree's child order. h comes from the x extent
// and serves both axes.
std::array<GroundRect, 4> Quarters(const GroundRect& b) {
    // An odd extent leaves its odd unit in the upper quarters: 0..5 gives h = 2, hence 0..2 and
    // 2..5. The world's extent of 131072 halves five times to 4096 without remainder.
    const std::int32_t h = (b.maxX - b.minX) / 2;
    return {{{b.minX, b.minY + h, b.minX + h, b.maxY},
             {b.minX + h, b.minY + h, b.maxX, b.maxY},
             {b.minX + h, b.minY, b.maxX, b.minY + h},
             {b.minX, b.minY, b.minX + h, b.minY + h}}};
}

std::int32_t Truncate(float value) {
    // Written as a negation so that NaN lands here too; it then fails the second test and becomes
    // the smallest integer. Casting an out-of-range float would be undefined. In range, the cast
    // cuts towards zero: -3.7 becomes -3.
    if (!(value > -2147483648.0f && value < 2147483647.0f)) {
        return value > 0.0f ? 2147483647 : -2147483647 - 1;
    }
    return static_cast<std::int32_t>(value);
}

std::int32_t PrototypeIdOf(const Object& object) {
    return object.GetPrototype() != nullptr ? object.GetPrototype()->GetId() : 0;
}

void LogRectFailure(const char* what, QuadFit fit, const GroundRect& r, const Object& object) {
    engine::log("%s collideRes = %d, size %d %d %d %d, rObj.prot %d", what, static_cast<int>(fit), r.minX, r.minY,
                r.maxX, r.maxY, PrototypeIdOf(object));
}

} // namespace

QTNode::QTNode(std::uint8_t depth, const GroundRect& bounds) : bounds_(bounds) {
    if (depth == 0) {
        return;
    }
    const auto quarters = Quarters(bounds);
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i] = std::make_unique<QTNode>(static_cast<std::uint8_t>(depth - 1), quarters[i]);
    }
}

// Children go before the node's own list.
QTNode::~QTNode() {
    for (auto& child : children_) {
        child.reset();
    }
}

// Writes `out` only on kFound, so callers must check the result before using the node.
QuadFit QTNode::FindNode(const GroundRect& rect, QTNode*& out) {
    if (!Contains(bounds_, rect)) {
        return StrictlyOverlaps(rect, bounds_) ? QuadFit::kStraddles : QuadFit::kOutside;
    }
    if (children_[0]) {
        bool anyTouched = false;
        for (auto& child : children_) {
            const QuadFit fit = child->FindNode(rect, out);
            if (fit == QuadFit::kFound) {
                return fit;
            }
            // Quarters share only edges, so a rectangle that overlaps one without fitting in it
            // fits in no other, and this node takes it. For example, -10..10 on both axes stays at
            // the world's root.
            if (fit == QuadFit::kStraddles) {
                anyTouched = true;
                break;
            }
        }
        // A contained rectangle can still touch no child: one without width on the line x = 0 that
        // crosses y = 0 fits in no quarter of the world and strictly overlaps none.
        if (!anyTouched) {
            return QuadFit::kOutside;
        }
    }
    out = this;
    return QuadFit::kFound;
}

// The objects of every node on the way are gathered first and tested in one
// flat pass, so that the pass can ask for the objects' memory well ahead of
// testing them, across node boundaries.
void QTNode::CollectInRect(const GroundRect& rect, std::vector<Object*>& out) const {
    // Whatever the caller already had in `out` stays in front, untested.
    const std::size_t first = out.size();
    AppendCandidates(rect, out);
    std::size_t kept = first;
    for (std::size_t i = first; i < out.size(); ++i) {
        if (i + kPrefetchAhead < out.size()) {
            out[i + kPrefetchAhead]->PrefetchPlace();
        }
        if (StrictlyOverlaps(out[i]->GetGroundRect(), rect)) {
            // Hits are packed in place. `kept` never passes `i`, so neither the entries still to
            // be tested nor the ones being prefetched are overwritten.
            out[kept++] = out[i];
        }
    }
    out.resize(kept);
}

void QTNode::AppendCandidates(const GroundRect& rect, std::vector<Object*>& out) const {
    for (const auto& child : children_) {
        // Skipping a child loses nothing: its objects lie within its bounds, so a rectangle that
        // misses the bounds misses them as well.
        if (child && StrictlyOverlaps(child->bounds_, rect)) {
            child->AppendCandidates(rect, out);
        }
    }
    out.insert(out.end(), objects_.begin(), objects_.end());
}

// Goes by pointer and ignores rectangles, so it finds an object whose rectangle has changed since
// filing, at the price of a walk through the whole tree in the worst case.
QTNode* QTNode::FindHolding(Object* object) {
    if (objects_.Contains(object)) {
        return this;
    }
    for (auto& child : children_) {
        if (child) {
            if (QTNode* node = child->FindHolding(object)) {
                return node;
            }
        }
    }
    return nullptr;
}

// The world's tree gives 1 + 4 + 16 + 64 + 256 + 1024 = 1365.
std::size_t QTNode::NodeCount() const {
    std::size_t count = 1;
    for (const auto& child : children_) {
        if (child) {
            count += child->NodeCount();
        }
    }
    return count;
}

QuadTree::QuadTree()
    : QuadTree(kWorldDepth, {-kWorldHalfExtent, -kWorldHalfExtent, kWorldHalfExtent, kWorldHalfExtent}) {}

QuadTree::QuadTree(std::uint8_t depth, const GroundRect& bounds) : root_(std::make_unique<QTNode>(depth, bounds)) {}

QuadTree::~QuadTree() = default;

bool QuadTree::Add(Object& object) {
    QTNode* node = nullptr;
    const QuadFit fit = root_->FindNode(object.GetGroundRect(), node);
    if (fit != QuadFit::kFound) {
        LogRectFailure("QT::Add", fit, object.GetGroundRect(), object);
        return false;
    }
    // Insert sees only this node's list, so an object still filed elsewhere under an earlier
    // rectangle is not noticed here.
    return node->Objects().Insert(&object);
}

bool QuadTree::Remove(Object& object) {
    QTNode* node = nullptr;
    const QuadFit fit = root_->FindNode(object.GetGroundRect(), node);
    if (fit == QuadFit::kFound && node->Objects().Erase(&object)) {
        return true;
    }
    // Logged even when the search below then finds the object and the call returns true.
    if (fit == QuadFit::kFound) {
        engine::log("\nQTNode::EraseOnDel()  %s", object.GetDisplayName().c_str());
    } else {
        LogRectFailure("QT::Del", fit, object.GetGroundRect(), object);
    }
    // Wherever it is filed, a removed object must not stay in the tree.
    QTNode* holder = root_->FindHolding(&object);
    return holder != nullptr && holder->Objects().Erase(&object);
}

bool QuadTree::MoveObject(Object& object, const engine::Vec3& newPosition) {
    const BoundingBox box = object.GetBoundingBox(newPosition);
    const GroundRect newRect{Truncate(box.min.x), Truncate(box.min.y), Truncate(box.max.x), Truncate(box.max.y)};
    // Still the rectangle the object was filed by. Had the caller updated it first, both lookups
    // would find the same node and the object would stay in its former list.
    const GroundRect& oldRect = object.GetGroundRect();
    QTNode* oldNode = nullptr;
    QTNode* newNode = nullptr;
    const QuadFit oldFit = root_->FindNode(oldRect, oldNode);
    const QuadFit newFit = root_->FindNode(newRect, newNode);
    if (oldFit != QuadFit::kFound) {
        LogRectFailure("QT::Move1", oldFit, oldRect, object);
        return false;
    }
    if (newFit != QuadFit::kFound) {
        LogRectFailure("QT::Move2", newFit, newRect, object);
        return false;
    }
    // The usual end of a short move: the lists are not looked at.
    if (oldNode == newNode) {
        return true;
    }
    // The insertion waits for this to succeed, or the object could end up in two lists.
    if (!oldNode->Objects().Erase(&object)) {
        const GroundRect& b = oldNode->Bounds();
        const engine::Vec3& stored = object.GetStoredPosition();
        engine::log("\nQTNode::EraseOnMove()  %s  pNode1 size %d %d %d %d rObj.prot %d  from %d %d   to %d %d",
                    object.GetDisplayName().c_str(), b.minX, b.minY, b.maxX, b.maxY, PrototypeIdOf(object),
                    Truncate(stored.x), Truncate(stored.y), Truncate(newPosition.x), Truncate(newPosition.y));
        return false;
    }
    newNode->Objects().Insert(&object);
    return true;
}

// The corners may come in any order and z plays no part. Points at x 1.2 and 1.9 both truncate to
// 1, and such a rectangle without width meets only objects with minX < 1 < maxX.
void QuadTree::QueryRect(const engine::Vec3& a, const engine::Vec3& b, std::vector<Object*>& out) const {
    const std::int32_t ax = Truncate(a.x);
    const std::int32_t ay = Truncate(a.y);
    const std::int32_t bx = Truncate(b.x);
    const std::int32_t by = Truncate(b.y);
    const GroundRect rect{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    root_->CollectInRect(rect, out);
}
