// The core's caches (world transforms, active bits, finding by type, name and tag) against the
// answers worked out the slow way, straight from the local values and the parent chain.
#include "support/WorldFixture.h"

#include "engine/core/Transform.h"
#include "engine/math/Math.h"
#include "engine/scene/Fields.h"

#include <glm/gtc/quaternion.hpp>
#include <gmock/gmock.h>

#include <functional>
#include <map>

using namespace ip;

namespace {

// The uncached answers.
Mat4 slowLocalToWorld(const Transform& t) {
    // Applied to a point, this scales first, then rotates, then moves. A different order gives
    // another matrix as soon as rotation and scale or offset are mixed.
    Mat4 m = glm::translate(Mat4(1), t.localPosition()) * glm::mat4_cast(t.localRotation()) *
             glm::scale(Mat4(1), t.localScale());
    // The parent goes on the left, and the recursion ends at a root, whose local matrix is already
    // its world matrix. Nothing is stored, so the answer cannot go stale.
    return t.parent() ? slowLocalToWorld(*t.parent()) * m : m;
}
// Multiplies the local rotations down the chain and leaves scale out, since a rotation taken back
// out of a matrix with uneven scale would be skewed.
Quat slowRotation(const Transform& t) {
    return t.parent() ? slowRotation(*t.parent()) * t.localRotation() : t.localRotation();
}
// A product per axis that ignores the rotations between the levels, so under a turned parent with
// uneven scale it can differ from the scale the matrix really applies. The cached lossyScale is
// held to this same definition.
Vec3 slowScale(const Transform& t) {
    return t.parent() ? slowScale(*t.parent()) * t.localScale() : t.localScale();
}
// An object counts as active only when its own switch and that of each ancestor are on. A
// destroyed one is inactive whatever its switches say.
bool slowActive(const SceneObject& o) {
    if (o.isDestroyed()) return false;
    // Starts at the object's own transform, so its own switch is tested by the same loop as its
    // ancestors'.
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (!t->object().activeSelf()) return false;
    return true;
}
// The order is part of the answer: objects as allObjects gives them, then components as each
// object holds them. The dynamic_cast also accepts subclasses, so asking for Base collects Left
// and Right.
template <class T> std::vector<T*> slowOfType(const World& w, bool includeInactive) {
    std::vector<T*> out;
    for (SceneObject* o : w.allObjects())
        if (includeInactive || slowActive(*o))
            for (auto& c : o->components())
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
}
// When several objects share the name, the first active one in allObjects order wins. Inactive
// ones are passed over, and no match gives null.
SceneObject* slowFind(const World& w, std::string_view name) {
    for (SceneObject* o : w.allObjects())
        if (o->name() == name && slowActive(*o)) return o;
    return nullptr;
}
// Inactive objects are left out here too, and the matches keep the order of allObjects.
std::vector<SceneObject*> slowWithTag(const World& w, std::string_view tag) {
    std::vector<SceneObject*> out;
    for (SceneObject* o : w.allObjects())
        if (o->tag() == tag && slowActive(*o)) out.push_back(o);
    return out;
}

// glm matrices are indexed by column and then row. The ASSERT leaves only this function at the
// first bad element, so a wrong matrix gives one failure and the caller goes on with its other
// checks.
void expectNear(const Mat4& a, const Mat4& b, const std::string& what) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            ASSERT_NEAR(a[c][r], b[c][r], 1e-4f) << what << " [" << c << "][" << r << "]";
}

// Looks at every object in the world, not just those a test changed, so a value left stale in a
// distant branch shows up as well. Matrix, position, rotation and scale are read separately
// because each getter has to be right by itself.
void expectTransformsMatch(const World& w, const std::string& when) {
    for (SceneObject* o : w.allObjects()) {
        const Transform& t = o->transform();
        const std::string what = when + ": " + o->path();
        expectNear(t.localToWorld(), slowLocalToWorld(t), what);
        // The last column of the matrix holds the translation, which is the world position.
        Vec3 p = Vec3(slowLocalToWorld(t)[3]);
        EXPECT_NEAR(glm::length(t.position() - p), 0, 1e-4f) << what;
        // A quaternion and its negative are the same rotation, so the dot product of two equal
        // rotations may be 1 or -1. The absolute value accepts both.
        EXPECT_NEAR(std::abs(glm::dot(t.rotation(), slowRotation(t))), 1, 1e-5f) << what;
        EXPECT_NEAR(glm::length(t.lossyScale() - slowScale(t)), 0, 1e-5f) << what;
    }
}

// Nothing adds a bare Base. It is there so that one query has to gather two different component
// types, Left and Right.
class Base : public Behaviour {
    IP_COMPONENT(Base)
};
void Base::describe(Fields<Base>&) {}
class Left final : public Base {
    IP_COMPONENT(Left)
};
void Left::describe(Fields<Left>&) {}
class Right final : public Base {
    IP_COMPONENT(Right)
};
void Right::describe(Fields<Right>&) {}

// Runs whatever the test hands it in its onFrame.
class Hook final : public Behaviour {
    IP_COMPONENT(Hook)
public:
    // May be empty, and onFrame tests for that because calling an empty std::function throws. A
    // test can set it to null from inside the call to run its work for one frame only.
    std::function<void(Hook&)> onFrameDo;
    void onFrame() override {
        if (onFrameDo) onFrameDo(*this);
    }
};
void Hook::describe(Fields<Hook>&) {}

class CoreCacheTest : public test::WorldFixture {
protected:
    // A chain root/n1/.../n7 with a side branch at every level.
    std::vector<SceneObject*> chain;
    // Expects an empty chain, since it appends and the tests index from 0. Afterwards chain[i] is
    // the object named n followed by i, and each one is the parent of the next.
    void buildChain() {
        Transform* parent = nullptr;
        for (int i = 0; i < 8; ++i) {
            SceneObject& o = make("n" + std::to_string(i), parent);
            // Every level gets different values, with uneven scale and a turn on several axes, so
            // a skipped level or a wrong order of multiplication changes the result. For i = 2 the
            // position is (3, 1, -0.5), the angles (20, 22, 5) and the scale (1.2, 1, 0.9).
            o.transform().setLocalPosition(Vec3(1.0f + i, 0.5f * i, -0.25f * i));
            o.transform().setLocalEulerAngles(Vec3(10.0f * i, 20.0f + i, 5.0f));
            o.transform().setLocalScale(Vec3(1.0f + 0.1f * i, 1, 0.9f));
            make("side" + std::to_string(i), &o.transform()).transform().setLocalPosition(Vec3(0, 1, 2));
            chain.push_back(&o);
            parent = &o.transform();
        }
        expectTransformsMatch(world, "built"); // fills every cache before the changes below
    }

    // Vectors are compared with EXPECT_EQ, so the cached lists must match in order as well as in
    // content. Queries by type run with and without inactive objects, while names and tags are
    // compared for active objects only.
    void expectFindingMatches(const std::string& when) {
        for (bool inactive : {false, true}) {
            EXPECT_EQ(world.findObjectsOfType<Base>(inactive), slowOfType<Base>(world, inactive)) << when;
            EXPECT_EQ(world.findObjectsOfType<Left>(inactive), slowOfType<Left>(world, inactive)) << when;
            EXPECT_EQ(world.findObjectsOfType<Transform>(inactive), slowOfType<Transform>(world, inactive))
                << when;
            // The single find must agree with the front of the list, or be null when the list is
            // empty.
            auto all = slowOfType<Base>(world, inactive);
            EXPECT_EQ(world.findObjectOfType<Base>(inactive), all.empty() ? nullptr : all.front()) << when;
        }
        // Some of these names belong to no object at a given step, so misses are checked too: the
        // cache must forget a name that was given up and answer null.
        for (const char* name : {"a", "b", "c", "renamed", "spawned"})
            EXPECT_EQ(world.find(name), slowFind(world, name)) << when << " find " << name;
        for (const char* tag : {"Untagged", "Enemy", "Other"}) {
            EXPECT_EQ(world.findAllWithTag(tag), slowWithTag(world, tag)) << when << " tag " << tag;
            auto all = slowWithTag(world, tag);
            EXPECT_EQ(world.findWithTag(tag), all.empty() ? nullptr : all.front()) << when << " tag " << tag;
        }
        for (SceneObject* o : world.allObjects())
            EXPECT_EQ(o->activeInHierarchy(), slowActive(*o)) << when << ": " << o->path();
    }
};

TEST_F(CoreCacheTest, WorldValuesFollowEveryKindOfChangeDeepInAChain) {
    buildChain();
    // The changes build on each other, so their order matters: each starts from the tree the
    // earlier ones left. They mix local and world setters, because the world setters must
    // themselves read a correct parent before they can work out the local value.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"move n2", [&] { chain[2]->transform().setLocalPosition(Vec3(4, -2, 7)); }},
        {"rotate n1", [&] { chain[1]->transform().rotate(Vec3(0, 1, 0), 33.0f, Space::World); }},
        {"scale n3", [&] { chain[3]->transform().setLocalScale(Vec3(2, 0.5f, 1.5f)); }},
        {"world position of n6", [&] { chain[6]->transform().setPosition(Vec3(-3, 3, 3)); }},
        {"world rotation of n5", [&] { chain[5]->transform().setRotation(math::fromEuler(Vec3(0, 90, 0))); }},
        {"reparent n4 keeping world", [&] { chain[4]->transform().setParent(&chain[0]->transform(), true); }},
        {"reparent n4 keeping local",
         [&] { chain[4]->transform().setParent(&chain[7]->transform(), false); }},
        {"n2 to root", [&] { chain[2]->transform().setParent(nullptr); }},
        {"move root", [&] { chain[0]->transform().translate(Vec3(1, 2, 3), Space::Self); }},
        {"rotate around", [&] { chain[2]->transform().rotateAround(Vec3(0), Vec3(1, 0, 0), 45.0f); }},
        {"look at", [&] { chain[7]->transform().lookAt(Vec3(10, 0, 0)); }},
    };
    // Checking after each change names the one that went wrong, and also refills the caches, so
    // the next change starts with nothing marked.
    for (auto& [what, change] : changes) {
        change();
        expectTransformsMatch(world, what);
    }
}

// Marking stops where a subtree is still marked from an earlier change, so changes in a row with
// no read between them, and reads of part of a chain between changes, must still leave every
// world value right.
TEST_F(CoreCacheTest, WorldValuesFollowChangesMadeInARowBeforeAnyRead) {
    buildChain();
    Transform* n[8];
    for (int i = 0; i < 8; ++i)
        n[i] = &chain[static_cast<std::size_t>(i)]->transform();
    // Kept as a pointer because a later round moves this transform under n6, where a search below
    // n5 would no longer find it.
    Transform* side5 = n[5]->find("side5");
    const std::vector<std::pair<std::string, std::function<void()>>> rounds = {
        {"a parent, a child, the parent again",
         [&] {
             // The first move marks n2 and all below it. The change to n5 then happens inside a
             // marked subtree, and the last one hits n2 while it is still marked itself. All three
             // must show in the values read afterwards.
             n[2]->setLocalPosition(Vec3(4, -2, 7));
             n[5]->setLocalEulerAngles(Vec3(0, 40, 0));
             n[2]->setLocalScale(Vec3(1.5f, 1, 1));
         }},
        {"a leaf, then the root above it",
         [&] {
             // Only the leaf is marked at first. The move of the root must still reach everything
             // else, and must not take one marked leaf as a sign that its ancestors are marked.
             side5->setLocalPosition(Vec3(0, 2, 0));
             n[0]->translate(Vec3(1, 0, 0), Space::World);
         }},
        {"a read halfway down between two moves of the top",
         [&] {
             n[1]->setLocalPosition(Vec3(0, 3, 0));
             (void)n[4]->position(); // refreshes n0 to n4, the side branches stay stale
             // Now n1 to n4 are fresh while their side branches and n5 onward are still stale. The
             // second move has to mark the fresh part again even though it meets marked children
             // on the way.
             n[1]->setLocalPosition(Vec3(0, -3, 1));
         }},
        {"a move into a marked subtree, then its new parent",
         [&] {
             n[3]->setLocalPosition(Vec3(2, 2, 2));
             // Keeps the local values, so the world position has to change with the new parent.
             // Both the old and the new parent are already marked from the move of n3.
             side5->setParent(n[6], false);
             n[6]->setLocalEulerAngles(Vec3(15, 0, 0));
             n[3]->setLocalEulerAngles(Vec3(0, 0, 30));
         }},
        {"the same move twice",
         [&] {
             n[7]->setLocalPosition(Vec3(1, 1, 1));
             // Writes the value that is already there. Whether or not the setter does any work for
             // that, the world values must come out the same.
             n[7]->setLocalPosition(Vec3(1, 1, 1));
         }},
    };
    // The full check runs once per round, at its end, so the changes inside a round really do pile
    // up unread.
    for (auto& [what, round] : rounds) {
        round();
        expectTransformsMatch(world, what);
    }
}

// What marking owes the services that follow transforms, against a model of it: every transform
// below a move has its watcher bit set again and joins each list of moves it is not on yet, after
// any take, bit cleared or new follower, and however often the same subtree moved before.
TEST_F(CoreCacheTest, EveryMoveReachesTheWatchersAndTheListsOfMoves) {
    buildChain();
    auto tf = [&](int i) { return &chain[static_cast<std::size_t>(i)]->transform(); };
    auto side = [&](int i) { return tf(i)->find("side" + std::to_string(i)); };
    // One entry of the model. The two owes flags say what the next take of each list must return,
    // and changed mirrors the real watcher bit. A take clears the owes flag but leaves changed
    // alone.
    struct Followed {
        Transform* t;
        bool physics, render;
        bool owesPhysics = false, owesRender = false, changed = true;
    };
    std::vector<Followed> followed = {
        {tf(4), true, false}, {tf(5), true, true},  {side(6), true, false},
        {tf(2), false, true}, {tf(7), false, true}, {side(3), false, true},
    };
    for (auto& f : followed) {
        if (f.physics) world.followForPhysics(*f.t, true);
        if (f.render) world.followForRender(*f.t, true);
    }
    // Both lists are emptied and the bits cleared, so the real state matches a model that owes
    // nothing.
    world.takePhysicsMoves();
    std::vector<Transform*> scratch;
    world.takeRenderMoves(scratch);
    for (auto& f : followed)
        f.t->clearChanged(Transform::kPhysicsWatch), f.changed = false;

    // Moves the real transform and then records in the model what that move owes. Adding 0.5 each
    // time makes every call a real change of position.
    auto move = [&](int i) {
        tf(i)->setLocalPosition(tf(i)->localPosition() + Vec3(0, 0.5f, 0));
        // The test moves n0, n1, n3 and n6, none of which is followed itself, so the model needs
        // only the answer for transforms further down.
        for (auto& f : followed)
            if (f.t->isChildOf(*tf(i)))
                f.owesPhysics |= f.physics, f.owesRender |= f.render, f.changed = true;
    };
    // Returns what is owed on one list and clears it, just as a take empties the real list.
    // Calling it twice in a row would give an empty answer the second time.
    auto expected = [&](bool physics) {
        std::vector<Transform*> out;
        for (auto& f : followed)
            if (physics ? f.owesPhysics : f.owesRender) out.push_back(f.t);
        for (auto& f : followed)
            (physics ? f.owesPhysics : f.owesRender) = false;
        return out;
    };
    // The bit is compared for the entries followed only for rendering as well, since a move sets
    // it on everything below.
    auto check = [&](const std::string& when) {
        for (auto& f : followed)
            EXPECT_EQ(f.t->hasChanged(Transform::kPhysicsWatch), f.changed)
                << when << ": " << f.t->object().path();
    };
    // Order is not part of this model, but a transform listed twice fails, because the matcher
    // wants exactly as many elements as were owed.
    auto takePhysics = [&](const std::string& when) {
        check(when);
        const auto want = expected(true);
        EXPECT_THAT(world.takePhysicsMoves(), ::testing::UnorderedElementsAreArray(want)) << when;
    };
    auto takeRender = [&](const std::string& when) {
        check(when);
        const auto want = expected(false);
        world.takeRenderMoves(scratch);
        EXPECT_THAT(scratch, ::testing::UnorderedElementsAreArray(want)) << when;
    };

    // Both moves reach n5, n2, n7 and side3, and the render list must hold each of the four once.
    move(1);
    move(1);
    takeRender("n1 moved twice");
    // No world value was read since the last moves, so the subtree is still marked. The take
    // emptied the list all the same, and these moves must put the transforms back on it.
    move(3);
    move(1);
    takeRender("n3 and n1 moved after a take");
    // Entry 1 is n5. Clearing its bit in the tree and in the model makes the next move of n1 prove
    // that the bit is set again inside a subtree that is already marked.
    tf(5)->clearChanged(Transform::kPhysicsWatch);
    followed[1].changed = false;
    move(1);
    // The first physics take since the start, so it returns everything owed by all the moves so
    // far: n4, n5 and side6, once each.
    takePhysics("n1 moved after n5's bit was cleared");
    Transform* late = side(6);
    world.followForRender(*late, true);
    // side6 already has an entry for physics, so this second one covers rendering alone. Its bit
    // is copied from the transform because earlier moves have set it.
    followed.push_back({late, false, true});
    followed.back().changed = late->hasChanged(Transform::kPhysicsWatch);
    move(0);
    takeRender("the root moved after side6 became followed");
    takePhysics("nothing taken since");
    move(6);
    // Dropping empties the physics list without handing it out. The model forgets what was owed
    // but leaves the bits as they are, since only the list was dropped.
    world.dropPhysicsMoves();
    for (auto& f : followed)
        f.owesPhysics = false;
    move(6);
    // Of the transforms followed for physics only side6 lies below n6, so it alone is expected.
    takePhysics("n6 moved again after its moves were dropped");
    expectTransformsMatch(world, "in the end");
}

// Marking from a list of the subtree must do what the walk does: the same watcher bits, the same
// transforms on the lists of moves in the same order, the same world values. Two twin trees take
// the same changes, one marked by the walk and one from its list, which is made again whenever the
// tree's version says its shape changed (a child made, destroyed, moved in or out, reordered).
TEST_F(CoreCacheTest, MarkingFromASubtreeListDoesWhatTheWalkDoes) {
    // The name is what links a transform to its counterpart in the other tree. The list and the
    // version it was made at are used by the second twin only.
    struct Twin {
        Transform* root;
        std::map<std::string, Transform*> at;
        std::vector<Transform::SubtreeEntry> list;
        std::uint32_t listed = 0;
    };
    Twin twins[2];
    for (int k = 0; k < 2; ++k) {
        Twin& tw = twins[k];
        tw.root = &make(k == 0 ? "Walk" : "List").transform();
        // An empty parent name hangs the transform directly under the root. Offsets come from the
        // number of names so far, so both twins get equal values: spine is added when two exist
        // and gets the position (0.3, 0.5, 0.2).
        auto add = [&](const std::string& name, const std::string& parent) {
            Transform& t = make(name, parent.empty() ? tw.root : tw.at[parent]).transform();
            t.setLocalPosition(Vec3(0.3f, 0.5f, 0.1f * static_cast<float>(tw.at.size())));
            t.setLocalEulerAngles(Vec3(5.0f * static_cast<float>(tw.at.size()), 10, 0));
            tw.at[name] = &t;
        };
        add("hips", "");
        add("hipsShape", "hips");
        add("spine", "hips");
        add("chest", "spine");
        add("arm", "chest");
        add("armShape", "arm");
        add("head", "chest");
        add("thigh", "hips");
        add("thighShape", "thigh");
        add("prop", "");
        for (const char* n : {"hipsShape", "armShape", "head", "thighShape", "prop"})
            world.followForRender(*tw.at[n], true);
        for (const char* n : {"chest", "thigh"})
            world.followForPhysics(*tw.at[n], true);
    }
    // Marks the same named transform in both twins, by the walk in the first and by its place in
    // the list in the second.
    auto mark = [&](const std::string& name) {
        twins[0].at[name]->touchSubtree();
        Twin& tw = twins[1];
        // The list holds plain pointers, so one made before a change of shape could still name a
        // destroyed transform or miss a new one. The version has to be compared before any entry
        // is used.
        if (tw.list.empty() || tw.listed != tw.root->subtreeVersion()) {
            tw.list.clear();
            tw.root->listSubtree(tw.list);
            tw.listed = tw.root->subtreeVersion();
        }
        // The static call takes the whole list and an index, because the entries of a subtree can
        // only be found relative to the entry it starts at.
        for (std::uint32_t e = 0; e < tw.list.size(); ++e)
            if (tw.list[e].transform == tw.at[name]) Transform::touchSubtree(tw.list.data(), e);
    };
    // Writes several local poses and then marks once, from the first name. The other names must
    // therefore lie below the first, or nothing would mark them.
    auto pose = [&](std::vector<std::string> names, float amount) {
        for (Twin& tw : twins)
            for (const auto& n : names) {
                Transform* t = tw.at[n];
                t->setLocalPoseUntracked(t->localPosition() + Vec3(0, amount, 0),
                                         t->localRotation() * math::fromEuler(Vec3(0, amount * 10, 0)));
            }
        mark(names.front()); // the topmost written
    };
    // Applies a change to both twins and tells whether the version of the second one's root moved.
    auto both = [&](const std::function<void(Twin&)>& change) {
        const std::uint32_t before = twins[1].root->subtreeVersion();
        for (Twin& tw : twins)
            change(tw);
        return twins[1].root->subtreeVersion() != before;
    };
    // One take holds the moves of both twins mixed together. They are sorted by twin into names,
    // keeping the order of the take, so the comparison covers order as well as content.
    auto split = [&](const std::vector<Transform*>& moves) {
        std::vector<std::string> out[2];
        for (Transform* t : moves)
            for (int k = 0; k < 2; ++k)
                for (const auto& [name, at] : twins[k].at)
                    if (at == t) out[k].push_back(name);
        EXPECT_EQ(out[0], out[1]);
    };
    std::vector<Transform*> scratch;
    // The takes empty both lists, so each call compares just the moves made since the one before.
    // The full check comes last because it reads, and so refreshes, every world value.
    auto compare = [&](const std::string& when) {
        SCOPED_TRACE(when);
        for (auto& [name, t] : twins[0].at)
            EXPECT_EQ(t->hasChanged(Transform::kPhysicsWatch),
                      twins[1].at[name]->hasChanged(Transform::kPhysicsWatch))
                << name;
        world.takeRenderMoves(scratch);
        split(scratch);
        split(world.takePhysicsMoves());
        expectTransformsMatch(world, when);
    };

    // Also clears away the moves that building the trees left on the lists.
    compare("built");
    pose({"hips", "spine", "arm"}, 0.1f);
    compare("a pose");
    pose({"spine", "head"}, 0.2f);
    (void)twins[0].at["arm"]->position(), (void)twins[1].at["arm"]->position();
    // Reading the arm refreshed it and its ancestors, while the head beside it stayed stale.
    // Marking from the hips now meets both kinds in one subtree.
    pose({"hips", "chest"}, -0.1f);
    pose({"chest"}, 0.3f);
    compare("poses in a row with a read between");
    // Only the bit goes. The world values were refreshed by the last comparison, and posing the
    // spine above must set the bit again in both twins.
    for (Twin& tw : twins)
        tw.at["chest"]->clearChanged(Transform::kPhysicsWatch);
    pose({"spine"}, 0.1f);
    compare("after a watcher bit was cleared");
    // The prop hangs beside the hips, so marking it from the list must stay within its own
    // entries.
    pose({"prop"}, 0.1f);
    compare("another subtree of the root");

    const std::vector<std::pair<std::string, std::function<void(Twin&)>>> shapes = {
        {"a child made under the arm",
         [&](Twin& tw) {
             // The new child is followed at once, so it has to turn up on the render list of both
             // twins, which the second can only manage with a list made again.
             tw.at["hand"] = &make("hand", tw.at["arm"]).transform();
             world.followForRender(*tw.at["hand"], true);
         }},
        {"the head moved under the spine", [&](Twin& tw) { tw.at["head"]->setParent(tw.at["spine"], true); }},
        {"the thigh put first among the hips' children",
         [&](Twin& tw) { tw.at["thigh"]->setSiblingIndex(0); }},
        {"the arm destroyed",
         [&](Twin& tw) {
             world.destroyImmediate(tw.at["arm"]->object());
             // The arm takes its children with it. Their names go as well, because compare and
             // split walk this map and would otherwise use transforms that are gone.
             tw.at.erase("arm"), tw.at.erase("armShape"), tw.at.erase("hand");
         }},
        {"the prop moved out", [&](Twin& tw) { tw.at["prop"]->setParent(nullptr, false); }},
    };
    for (const auto& [what, change] : shapes) {
        // Without a new version, mark would go on using the old list for the second twin.
        EXPECT_TRUE(both(change)) << what << ": the version follows the tree's shape";
        pose({"hips", "chest"}, 0.15f);
        compare(what);
    }
    // Posing and moving change no parent and no order, so the list stays usable and need not be
    // made again for ordinary animation.
    const std::uint32_t v = twins[1].root->subtreeVersion();
    pose({"hips"}, 0.1f);
    twins[1].at["spine"]->setLocalPosition(Vec3(1, 2, 3));
    EXPECT_EQ(twins[1].root->subtreeVersion(), v) << "moves leave the version alone";
}

TEST_F(CoreCacheTest, AHookReadsWorldValuesRightAfterItMovesAParent) {
    buildChain();
    Hook& hook = make("hook").addComponent<Hook>();
    int frames = 0;
    hook.onFrameDo = [&](Hook&) {
        ++frames;
        Transform& leaf = chain[7]->transform();
        // This read fills the leaf's cache, so a move that failed to mark it would give the old
        // position right below.
        Vec3 before = leaf.position();
        chain[3]->transform().setLocalPosition(chain[3]->transform().localPosition() + Vec3(0, 1, 0));
        EXPECT_NEAR(glm::length(leaf.position() - Vec3(slowLocalToWorld(leaf)[3])), 0, 1e-4f);
        // Guards the check above, which would also pass if the move had been ignored and both
        // answers had stayed the same.
        EXPECT_GT(glm::length(leaf.position() - before), 0.1f);
        // The scale is 1.1, 1.2 and 1.3 over the three frames, so each frame brings a new value.
        chain[1]->transform().setLocalScale(Vec3(1.0f + 0.1f * frames));
        expectTransformsMatch(world, "in hook");
    };
    step(3);
    // The expectations above sit inside the hook, so a hook that was never called would pass them
    // all unnoticed.
    EXPECT_EQ(frames, 3);
}

TEST_F(CoreCacheTest, ActiveBitsFollowSwitchesAndReparenting) {
    SceneObject& a = make("a");
    SceneObject& b = make("b", &a.transform());
    SceneObject& c = make("c", &b.transform());
    SceneObject& off = make("off");
    off.setActive(false);
    SceneObject& under = make("under", &off.transform()); // made under an inactive parent
    // Each step starts from the state the last one left. Switching b on under an inactive a must
    // leave a's whole branch inactive, and switching a on must then bring back a, b and c
    // together.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"made", [] {}},
        {"deactivate b", [&] { b.setActive(false); }},
        {"deactivate a", [&] { a.setActive(false); }},
        {"activate b under inactive a", [&] { b.setActive(true); }},
        {"activate a", [&] { a.setActive(true); }},
        {"c under inactive parent", [&] { c.transform().setParent(&off.transform()); }},
        {"off activated", [&] { off.setActive(true); }},
        {"c switched off, then its parent moved",
         [&] {
             // By now off is active and so is under. Moving under below c, which is switched off,
             // must turn it inactive through its new parent alone.
             c.setActive(false);
             under.transform().setParent(&c.transform());
         }},
        {"c back to a root", [&] { c.transform().setParent(nullptr); }},
        {"c on again", [&] { c.setActive(true); }},
        {"destroy b", [&] { world.destroyImmediate(b); }},
    };
    for (auto& [what, change] : changes) {
        change();
        for (SceneObject* o : world.allObjects())
            EXPECT_EQ(o->activeInHierarchy(), slowActive(*o)) << what << ": " << o->path();
    }
}

TEST_F(CoreCacheTest, FindingStaysInStepWithRenamesRetagsDestructionSpawnsAndSceneChanges) {
    SceneObject& a = make("a");
    a.addComponent<Left>();
    SceneObject& b = make("b", &a.transform());
    b.addComponent<Right>();
    b.setTag("Enemy");
    SceneObject& c = make("c");
    c.addComponent<Right>();
    // This object holds its Right before its Left, so a query by Base also checks the order of
    // components within one object.
    c.addComponent<Left>();
    c.setTag("Enemy");
    expectFindingMatches("made");
    // Index built; now every kind of change.
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"component added to an older object", [&] { a.addComponent<Right>(); }},
        {"rename", [&] { c.setName("renamed"); }},
        {"rename to a taken name", [&] { b.setName("renamed"); }},
        {"retag", [&] { a.setTag("Enemy"); }},
        {"retag back", [&] { b.setTag("Other"); }},
        {"deactivate", [&] { a.setActive(false); }},
        {"reactivate", [&] { a.setActive(true); }},
        {"destroy a component",
         [&] {
             // Destruction is only requested here, and the step carries it out. The Left on the
             // same object stays, so a query by Base must still return it.
             world.destroy(*c.getComponent<Right>());
             step();
         }},
        {"destroy an object",
         [&] {
             // b shares the name "renamed" with c and is the only object tagged "Other". Once it
             // is gone, the name must lead to c and the tag to nothing.
             world.destroy(b);
             step();
         }},
    };
    for (auto& [what, change] : changes) {
        change();
        expectFindingMatches(what);
    }

    // Spawning and destroying inside a hook, finding right after.
    Hook& hook = make("hook").addComponent<Hook>();
    hook.onFrameDo = [&](Hook& h) {
        // Objects made during a frame must be found at once, by type, name and tag, without
        // waiting for the frame to end.
        SceneObject& s = world.createObject("spawned");
        s.addComponent<Left>();
        s.setTag("Enemy");
        expectFindingMatches("spawned in a hook");
        world.destroy(s);
        world.destroy(a);
        expectFindingMatches("destroy requested in a hook");
        // The second of the two frames then does nothing, so just one object is spawned.
        h.onFrameDo = nullptr;
    };
    step(2);
    expectFindingMatches("after the hook's frame");

    // A scene change keeps only what was kept across loads.
    SceneObject& kept = make("kept");
    kept.addComponent<Right>();
    world.keepAcrossLoads(kept);
    world.unloadScene();
    expectFindingMatches("scene unloaded");
    // States the answer outright instead of asking the slow search, which would agree with the
    // cache if the unloaded objects were still in the world.
    EXPECT_THAT(world.findObjectsOfType<Base>(), ::testing::ElementsAre(kept.getComponent<Right>()));
    // Takes a name that belonged to a destroyed object, so an entry left from before the unload
    // would show here.
    SceneObject& fresh = make("a");
    fresh.addComponent<Left>();
    expectFindingMatches("new scene");
}

} // namespace

namespace {

TEST_F(CoreCacheTest, TwoWorldsKeepTheirOwnHandlesAndMoveCounts) {
    World other;
    SceneObject& here = make("here");
    SceneObject& there = other.createObject("there");
    Left& left = there.addComponent<Left>();
    Handle<SceneObject> hHere(&here), hThere(&there);
    Handle<Left> hLeft(&left);
    // Each world numbers its slots from its own table: the handles differ although the slots may not.
    EXPECT_NE(hHere, hThere);
    EXPECT_EQ(hHere.get(), &here);
    EXPECT_EQ(hThere.get(), &there);
    EXPECT_EQ(hLeft.get(), &left);

    const auto movesHere = world.moves(), movesThere = other.moves();
    // Only the other world's count may rise. A shared counter would make each world see changes
    // that are not its own.
    there.transform().setLocalPosition(Vec3(1, 2, 3));
    EXPECT_EQ(world.moves(), movesHere) << "a move in one world is none of the other's business";
    EXPECT_GT(other.moves(), movesThere);
    // Changing the layer raises the count too, so moves() covers more than changes of position.
    here.setLayer(3);
    EXPECT_GT(world.moves(), movesHere);

    world.destroy(here);
    step();
    EXPECT_FALSE(hHere);
    EXPECT_EQ(hThere.get(), &there) << "destruction in one world leaves the other's slots alone";
    EXPECT_EQ(hLeft.get(), &left);
    for (int i = 0; i < 4; ++i)
        make("filler" + std::to_string(i)); // reuses this world's freed slots
    EXPECT_EQ(hThere.get(), &there);
}

TEST_F(CoreCacheTest, AHandleThatOutlivedItsWorldStaysEmptyInTheNextWorld) {
    Handle<SceneObject> stale;
    Handle<Left> staleLeft;
    {
        // This world ends with the block while both handles live on, so they must be able to tell
        // that it is gone without touching its objects.
        World gone;
        SceneObject& o = gone.createObject("o");
        stale = Handle<SceneObject>(&o);
        staleLeft = Handle<Left>(&o.addComponent<Left>());
    }
    EXPECT_FALSE(stale);
    // The next world may take the same table number and the same slots; generations go on.
    World next;
    // Eight objects of the same make give the old slots a good chance of being taken again, which
    // is when a handle without a generation would wake up on a stranger.
    std::vector<SceneObject*> made;
    for (int i = 0; i < 8; ++i) {
        made.push_back(&next.createObject("o"));
        made.back()->addComponent<Left>();
    }
    EXPECT_FALSE(stale);
    EXPECT_FALSE(staleLeft);
    // Shows that handles to the new objects do resolve, so the empty ones above are not empty just
    // because nothing resolves.
    for (SceneObject* o : made)
        EXPECT_EQ(Handle<SceneObject>(o).get(), o);
}

} // namespace
