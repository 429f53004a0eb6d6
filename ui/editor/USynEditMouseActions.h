#pragma once

#include <Qt>

#include <cstddef>
#include <vector>

/// What a mouse button with modifiers does over some part of the editor view.
struct TSynEditMouseAction {
    Qt::MouseButton Button = Qt::LeftButton;
    Qt::KeyboardModifiers Modifiers;
    int Command = 0;
};

/// A collection of mouse actions that belongs to one owner (a gutter part).
class TSynEditMouseActions {
public:
    explicit TSynEditMouseActions(const void* owner) : FOwner(owner) {}
    virtual ~TSynEditMouseActions() = default;
    TSynEditMouseActions(const TSynEditMouseActions&) = delete;
    TSynEditMouseActions& operator=(const TSynEditMouseActions&) = delete;

    const void* Owner() const { return FOwner; }
    std::size_t Count() const { return FActions.size(); }
    const TSynEditMouseAction& Item(std::size_t index) const { return FActions.at(index); }
    void Add(const TSynEditMouseAction& action) { FActions.push_back(action); }

private:
    const void* FOwner;
    std::vector<TSynEditMouseAction> FActions;
};

/// The collection that a part keeps for its own built-in actions (as opposed to those a user
/// adds).
class TSynEditMouseInternalActions : public TSynEditMouseActions {
public:
    using TSynEditMouseActions::TSynEditMouseActions;
};
