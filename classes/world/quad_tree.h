#pragma once

#include "classes/entities/object.h"
#include "classes/world/sorted_ptr_vector.h"

#include "engine/core/vec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Where a rectangle stands against a node.
enum class QuadFit : std::int32_t {
    kOutside = 0,   // neither contained nor overlapping
    kStraddles = 1, // overlaps but is not contained
    kFound = 2,     // the out node holds it
};

// One node of the passive-object quadtree. Every node exists from the start;
// a node is never split or merged.
class QTNode {
public:
    QTNode(std::uint8_t depth, const GroundRect& bounds);
    ~QTNode();
    QTNode(const QTNode&) = delete;
    QTNode& operator=(const QTNode&) = delete;

    // The deepest node that wholly contains the rectangle, or the node whose
    // child boundary it straddles. Containment counts the edges, overlap does
    // not.
    QuadFit FindNode(const GroundRect& rect, QTNode*& out);
    // Children first (those strictly overlapping the rectangle, in order
    // 0..3), then this node's objects whose ground rectangle strictly
    // overlaps it.
    void CollectInRect(const GroundRect& rect, std::vector<Object*>& out) const;
    // The node whose list holds the object, wherever it is filed; null when
    // none does.
    QTNode* FindHolding(Object* object);

    const GroundRect& Bounds() const { return bounds_; }
    // Null in leaves. Order: 0 upper left, 1 upper right, 2 lower right,
    // 3 lower left (y grows upwards).
    QTNode* Child(int index) const { return children_[static_cast<std::size_t>(index)].get(); }
    SortedPtrVector<Object>& Objects() { return objects_; }
    const SortedPtrVector<Object>& Objects() const { return objects_; }
    std::size_t NodeCount() const;

private:
    // Children first, as CollectInRect, then every object of this node,
    // untested.
    void AppendCandidates(const GroundRect& rect, std::vector<Object*>& out) const;

    GroundRect bounds_;
    std::array<std::unique_ptr<QTNode>, 4> children_;
    SortedPtrVector<Object> objects_;
};

// The quadtree of a world's passive objects, placed by their ground
// rectangles. A failure logs its text and leaves the tree as it was.
class QuadTree {
public:
    static constexpr std::int32_t kWorldHalfExtent = 65536; // world units
    static constexpr std::uint8_t kWorldDepth = 5;          // six levels, leaves 4096 units wide

    // The world's tree: (-65536, -65536) .. (65536, 65536), depth 5.
    QuadTree();
    QuadTree(std::uint8_t depth, const GroundRect& bounds);
    ~QuadTree();
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    // Files the object by its ground rectangle; false when no node takes it
    // or it is filed there already.
    bool Add(Object& object);
    // Takes the object out of the node of its ground rectangle, or out of
    // whatever node holds it when it is not there; false when none does.
    bool Remove(Object& object);
    // Refiles the object for its box at the new position; false, changing
    // nothing, when either rectangle fits no node or the object is missing.
    // The object's own ground rectangle is updated by its caller afterwards.
    bool MoveObject(Object& object, const engine::Vec3& newPosition);
    // The objects whose ground rectangles strictly overlap the rectangle
    // spanned by the two points (truncated), in post-order.
    void QueryRect(const engine::Vec3& a, const engine::Vec3& b, std::vector<Object*>& out) const;

    QTNode& Root() { return *root_; }
    const QTNode& Root() const { return *root_; }

private:
    std::unique_ptr<QTNode> root_;
};
