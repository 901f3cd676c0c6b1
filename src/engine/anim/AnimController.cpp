/*
 * Reads an animation controller from JSON and works out how a motion's clips mix for given
 * parameter values. Parsing resolves names to indices as it goes: conditions, blend axes and speed
 * multipliers point into the parameter list, motions into the clip list, and transitions into
 * their own layer's states. That fixes the order, with parameters before layers and a layer's
 * states before its transitions. The parser also enforces what blendWeights relies on, such as at
 * least one child per motion, rising 1D thresholds and distinct 2D positions. The first error ends
 * the parse, and the half-built controller is dropped.
 */
#include "engine/anim/AnimController.h"

#include "engine/anim/AnimData.h"
#include "engine/math/Math.h"

#include <algorithm>
#include <map>
#include <memory>

namespace ip {

using anim::element;
using anim::Json;
using anim::member;

// A linear search by hash, not by name. The parser refuses a second parameter with the same hash,
// so the first match is the only one. Callers must check for -1 before using the result as an
// index.
int AnimController::parameterIndex(int hash) const {
    for (std::size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i].hash == hash) return static_cast<int>(i);
    return -1;
}

// Weights of a motion's children for the current parameter values; returns the synced cycle length.
float blendWeights(const Motion& m, const AnimController& c, const std::vector<float>& values,
                   std::span<float> w) {
    // Needs a motion with at least one child, a w of at least that many entries, and values in the
    // same order as the controller's parameters. Entries of w past the child count are left as
    // they were, so a shared buffer can hold stale numbers there.
    const std::size_t n = m.children.size();
    std::fill(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    // A tree with one child gives it full weight whatever the parameters say, and the parameter
    // values are not read.
    if (m.kind == MotionKind::Clip || n == 1) {
        w[0] = 1;
    } else if (m.kind == MotionKind::Blend1D) {
        const float v = values[static_cast<std::size_t>(m.parameterX)];
        // Outside the range of thresholds the nearest end child plays alone; nothing is
        // extrapolated. The loop below can therefore count on v lying strictly between the first
        // and last thresholds.
        if (v <= m.children.front().threshold) {
            w[0] = 1;
        } else if (v >= m.children.back().threshold) {
            w[n - 1] = 1;
        } else {
            for (std::size_t i = 0; i + 1 < n; ++i)
                if (v < m.children[i + 1].threshold) {
                    // With thresholds 0, 2 and 6 and a value of 3, the search stops at the pair 2
                    // and 6. f is (3 - 2) / (6 - 2) = 0.25, so the weights are 0, 0.75 and 0.25.
                    // The thresholds rise strictly, so the divisor is above zero.
                    const float f = (v - m.children[i].threshold) /
                                    (m.children[i + 1].threshold - m.children[i].threshold);
                    w[i] = 1 - f;
                    w[i + 1] = f;
                    break;
                }
        }
    } else {
        // Gradient bands: each child's influence falls off toward every other child.
        const Vec2 p(values[static_cast<std::size_t>(m.parameterX)],
                     values[static_cast<std::size_t>(m.parameterY)]);
        float sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const Vec2 pi = m.children[i].position;
            float wi = 1;
            // The influence can only shrink, so the loop stops once it reaches zero.
            for (std::size_t j = 0; j < n && wi > 0; ++j) {
                if (j == i) continue;
                const Vec2 pij = m.children[j].position - pi;
                // The fraction says how far p has moved from this child toward the other one: 0 at
                // this child, 1 level with the other. The least favourable neighbour decides. With
                // children at (0, 0) and (1, 0) and p at (0.25, 0), the first gets 1 - 0.25 = 0.75
                // and the second 1 - 0.75 = 0.25. Two children on the same spot would divide by
                // zero, which is why the parser refuses them.
                wi = std::min(wi, 1 - glm::dot(p - pi, pij) / glm::dot(pij, pij));
            }
            w[i] = std::max(0.0f, wi);
            sum += w[i];
        }
        // Influences need not add up to 1, so they are scaled until they do. If they are all close
        // to zero there is nothing to scale, and the nearest child takes the full weight; on a tie
        // the earlier child wins.
        if (sum > 1e-6f) {
            for (std::size_t i = 0; i < n; ++i)
                w[i] /= sum;
        } else {
            std::size_t best = 0;
            for (std::size_t i = 1; i < n; ++i)
                if (glm::length(m.children[i].position - p) < glm::length(m.children[best].position - p))
                    best = i;
            w[best] = 1;
        }
    }
    // The cycle length is the weighted mean of the clips' lengths, which lets clips of different
    // lengths share one cycle. A 1 s clip at 0.75 and a 0.6 s clip at 0.25 give 0.9 s. The lower
    // bound keeps the result above zero for anyone who divides by it.
    float length = 0;
    for (std::size_t i = 0; i < n; ++i)
        length += w[i] * c.clips[static_cast<std::size_t>(m.children[i].clip)]->length;
    return std::max(length, 1e-4f);
}

// The size a weight buffer needs so that blendWeights can fill it for any state of any layer. It
// is at least 1, even without layers.
std::size_t AnimController::maxChildren() const {
    std::size_t n = 1;
    for (const auto& l : layers)
        for (const auto& s : l.states)
            n = std::max(n, s.motion.children.size());
    return n;
}

namespace {

// Carries what the nested readers share: the document reader, the controller being filled and the
// clips loaded so far. Methods that return an index use -1 for failure and the others return
// false, with the message already reported, so a caller only has to pass the failure on.
struct Parser {
    anim::DocReader r;
    AnimController& c;
    const AnimController::ClipSource& source;
    std::string& error;
    std::map<std::string, int> clipIndex;

    // Looks up a parameter by name and checks that its kind suits the use. Only parameters already
    // read can be found. The role is worded to complete the message "cannot be ...".
    int param(const Json& j, const std::string& ptr, std::initializer_list<ParamKind> kinds,
              const char* role) {
        std::string n;
        if (!r.text(j, ptr, n)) return -1;
        const int i = c.parameterIndex(animHash(n));
        if (i < 0) return r.fail(ptr, "unknown parameter \"" + n + "\""), -1;
        if (std::find(kinds.begin(), kinds.end(), c.parameters[static_cast<std::size_t>(i)].kind) ==
            kinds.end())
            return r.fail(ptr, "parameter \"" + n + "\" cannot be " + role), -1;
        return i;
    }

    int clip(const Json& j, const std::string& ptr) {
        std::string ref;
        if (!r.text(j, ptr, ref)) return -1;
        // Several states may use the same clip. Remembering the reference means it is loaded once
        // and they share one index.
        if (auto it = clipIndex.find(ref); it != clipIndex.end()) return it->second;
        std::string why;
        auto loaded = source(ref, why);
        // The loader's own message is reported at the place in this document that asked for the
        // clip, so the reader of the error sees which reference failed.
        if (!loaded) return r.fail(ptr, why), -1;
        c.clips.push_back(std::move(loaded));
        const int i = static_cast<int>(c.clips.size()) - 1;
        clipIndex[ref] = i;
        return i;
    }

    bool parameters(const Json& j) {
        if (!j.is_array()) return r.fail("/parameters", "\"parameters\" is a list");
        for (std::size_t i = 0; i < j.size(); ++i) {
            const std::string ptr = element("/parameters", i);
            const Json& p = j[i];
            if (!r.onlyKeys(p, ptr, "a parameter {\"name\", \"type\", \"default\"}",
                            {"name", "type", "default"}))
                return false;
            ParamDef d;
            auto n = p.find("name");
            if (n == p.end()) return r.fail(ptr, "a parameter needs a \"name\"");
            if (!r.text(*n, member(ptr, "name"), d.name)) return false;
            if (d.name.empty()) return r.fail(member(ptr, "name"), "a parameter needs a name");
            d.hash = animHash(d.name);
            // Earlier parameters are already in the controller, so comparing with them is enough
            // to find duplicates. The comparison is by hash because later lookups are too; two
            // names with equal hashes could not be told apart.
            if (c.parameterIndex(d.hash) >= 0)
                return r.fail(member(ptr, "name"), "two parameters are named \"" + d.name + "\"");
            auto t = p.find("type");
            std::string type;
            if (t == p.end() || !t->is_string())
                return r.fail(t == p.end() ? ptr : member(ptr, "type"),
                              "a parameter's \"type\" is \"float\", \"int\", \"bool\" or \"trigger\"");
            type = t->get<std::string>();
            if (type == "float")
                d.kind = ParamKind::Float;
            else if (type == "int")
                d.kind = ParamKind::Int;
            else if (type == "bool")
                d.kind = ParamKind::Bool;
            else if (type == "trigger")
                d.kind = ParamKind::Trigger;
            else
                return r.fail(member(ptr, "type"),
                              "a parameter's \"type\" is \"float\", \"int\", \"bool\" or \"trigger\"");
            if (auto def = p.find("default"); def != p.end()) {
                const std::string dptr = member(ptr, "default");
                // The default has to match the declared type, which is why the type is settled
                // first. A trigger takes a boolean, like a bool.
                if (d.kind == ParamKind::Float && !r.number(*def, dptr, d.defaultFloat)) return false;
                if (d.kind == ParamKind::Int && !r.integer(*def, dptr, d.defaultInt)) return false;
                if ((d.kind == ParamKind::Bool || d.kind == ParamKind::Trigger) &&
                    !r.boolean(*def, dptr, d.defaultBool))
                    return false;
            }
            c.parameters.push_back(std::move(d));
        }
        return true;
    }

    bool motion(const Json& j, const std::string& ptr, Motion& m) {
        if (!r.onlyKeys(j, ptr,
                        "a motion {\"clip\"}, {\"blend1d\", \"children\"} or {\"blend2d\", \"children\"}",
                        {"clip", "blend1d", "blend2d", "children"}))
            return false;
        const bool isClip = j.contains("clip"), is1 = j.contains("blend1d"), is2 = j.contains("blend2d");
        // The three flags add up as 0 or 1 each, so this one test refuses both a motion with no
        // kind and one that mixes kinds.
        if (isClip + is1 + is2 != 1)
            return r.fail(
                ptr,
                "a motion is one of {\"clip\"}, {\"blend1d\", \"children\"}, {\"blend2d\", \"children\"}");
        if (isClip) {
            if (j.contains("children"))
                return r.fail(member(ptr, "children"), "a single clip has no children");
            m.kind = MotionKind::Clip;
            MotionChild child;
            child.clip = clip(j["clip"], member(ptr, "clip"));
            if (child.clip < 0) return false;
            // A plain clip is stored as a motion with one child, so code that walks the children
            // needs no special case for it.
            m.children.push_back(child);
            return true;
        }
        if (is1) {
            m.kind = MotionKind::Blend1D;
            m.parameterX =
                param(j["blend1d"], member(ptr, "blend1d"), {ParamKind::Float}, "a blend parameter");
            if (m.parameterX < 0) return false;
        } else {
            m.kind = MotionKind::Blend2D;
            const Json& axes = j["blend2d"];
            const std::string aptr = member(ptr, "blend2d");
            if (!axes.is_array() || axes.size() != 2)
                return r.fail(aptr, "\"blend2d\" names two float parameters");
            m.parameterX = param(axes[0], element(aptr, 0), {ParamKind::Float}, "a blend parameter");
            if (m.parameterX < 0) return false;
            m.parameterY = param(axes[1], element(aptr, 1), {ParamKind::Float}, "a blend parameter");
            if (m.parameterY < 0) return false;
        }
        auto kids = j.find("children");
        const std::string kptr = member(ptr, "children");
        // An empty list is refused here because later code takes the first child without asking:
        // state reads its loop flag, and blendWeights its threshold.
        if (kids == j.end() || !kids->is_array() || kids->empty())
            return r.fail(kids == j.end() ? ptr : kptr, "a blend tree needs a list of children");
        for (std::size_t i = 0; i < kids->size(); ++i) {
            const std::string cptr = element(kptr, i);
            const Json& k = (*kids)[i];
            MotionChild child;
            if (m.kind == MotionKind::Blend1D) {
                // A child names a clip directly. There is no key for a nested tree, so trees are
                // one level deep.
                if (!r.onlyKeys(k, cptr, "a blend child {\"clip\", \"threshold\"}", {"clip", "threshold"}))
                    return false;
                auto t = k.find("threshold");
                if (t == k.end()) return r.fail(cptr, "a 1D blend child needs a \"threshold\"");
                if (!r.number(*t, member(cptr, "threshold"), child.threshold)) return false;
                // Equal thresholds are refused as well, since blendWeights divides by the gap
                // between neighbours. The children are not sorted here; the document has to list
                // them in order.
                if (i > 0 && !(child.threshold > m.children.back().threshold))
                    return r.fail(member(cptr, "threshold"), "thresholds must rise from child to child");
            } else {
                if (!r.onlyKeys(k, cptr, "a blend child {\"clip\", \"position\"}", {"clip", "position"}))
                    return false;
                auto p = k.find("position");
                const std::string pptr = member(cptr, "position");
                if (p == k.end() || !p->is_array() || p->size() != 2)
                    return r.fail(p == k.end() ? cptr : pptr, "a 2D blend child needs a \"position\" [x, y]");
                if (!r.number((*p)[0], element(pptr, 0), child.position.x) ||
                    !r.number((*p)[1], element(pptr, 1), child.position.y))
                    return false;
                // Testing against the earlier children covers each pair once. The gap guards the
                // division in the 2D blend.
                for (const auto& other : m.children)
                    if (glm::length(other.position - child.position) < 1e-4f)
                        return r.fail(pptr, "two children of a 2D blend tree share a position");
            }
            auto cl = k.find("clip");
            if (cl == k.end()) return r.fail(cptr, "a blend child needs a \"clip\"");
            child.clip = clip(*cl, member(cptr, "clip"));
            if (child.clip < 0) return false;
            m.children.push_back(child);
        }
        return true;
    }

    bool state(const Json& j, const std::string& ptr, LayerDef& layer) {
        if (!r.onlyKeys(j, ptr,
                        "a state {\"name\", \"tag\", \"motion\", \"speed\", \"speedParameter\", \"loop\", "
                        "\"climbs\"}",
                        {"name", "tag", "motion", "speed", "speedParameter", "loop", "climbs"}))
            return false;
        StateDef s;
        auto n = j.find("name");
        if (n == j.end()) return r.fail(ptr, "a state needs a \"name\"");
        if (!r.text(*n, member(ptr, "name"), s.name) || s.name.empty())
            return r.fail(member(ptr, "name"), "a state needs a name");
        s.nameHash = animHash(s.name);
        // Names need to be unique only within a layer, so two layers may both have an "idle"
        // state.
        for (const auto& other : layer.states)
            if (other.nameHash == s.nameHash)
                return r.fail(member(ptr, "name"),
                              "two states of layer \"" + layer.name + "\" are named \"" + s.name + "\"");
        if (auto t = j.find("tag"); t != j.end() && !r.text(*t, member(ptr, "tag"), s.tag)) return false;
        s.tagHash = animHash(s.tag);
        auto m = j.find("motion");
        if (m == j.end()) return r.fail(ptr, "state \"" + s.name + "\" has no \"motion\"");
        if (!motion(*m, member(ptr, "motion"), s.motion)) return false;
        if (auto sp = j.find("speed"); sp != j.end() && !r.number(*sp, member(ptr, "speed"), s.speed))
            return false;
        if (auto sp = j.find("speedParameter"); sp != j.end()) {
            s.speedParameter =
                param(*sp, member(ptr, "speedParameter"), {ParamKind::Float}, "a speed multiplier");
            if (s.speedParameter < 0) return false;
        }
        // The first child's clip decides whether the state loops unless "loop" says otherwise.
        // This has to come after motion, which loads the clip and guarantees that there is a first
        // child. In a blend the other children's loop flags have no say.
        s.loop = c.clips[static_cast<std::size_t>(s.motion.children.front().clip)]->loop;
        if (auto lp = j.find("loop"); lp != j.end() && !r.boolean(*lp, member(ptr, "loop"), s.loop))
            return false;
        if (auto cl = j.find("climbs"); cl != j.end() && !r.boolean(*cl, member(ptr, "climbs"), s.climbs))
            return false;
        // Added only once complete, so a state's index is its place in the document's list, and
        // transitions can refer to it by that number.
        layer.states.push_back(std::move(s));
        return true;
    }

    // Searches only the given layer, so a transition cannot lead into another one. States that
    // have not been read yet are not found, which is why layer reads the whole list first.
    int stateNamed(const LayerDef& layer, const Json& j, const std::string& ptr) {
        std::string n;
        if (!r.text(j, ptr, n)) return -1;
        for (std::size_t i = 0; i < layer.states.size(); ++i)
            if (layer.states[i].name == n) return static_cast<int>(i);
        return r.fail(ptr, "layer \"" + layer.name + "\" has no state \"" + n + "\""), -1;
    }

    bool condition(const Json& j, const std::string& ptr, Condition& out) {
        if (!r.onlyKeys(j, ptr, "a condition {\"parameter\", \"test\", \"value\"}",
                        {"parameter", "test", "value"}))
            return false;
        auto p = j.find("parameter");
        if (p == j.end()) return r.fail(ptr, "a condition needs a \"parameter\"");
        std::string pname;
        if (!r.text(*p, member(ptr, "parameter"), pname)) return false;
        out.parameter = c.parameterIndex(animHash(pname));
        if (out.parameter < 0)
            return r.fail(member(ptr, "parameter"), "condition on unknown parameter \"" + pname + "\"");
        const ParamKind kind = c.parameters[static_cast<std::size_t>(out.parameter)].kind;
        auto t = j.find("test");
        static const std::pair<const char*, ConditionTest> tests[] = {
            {"greater", ConditionTest::Greater}, {"less", ConditionTest::Less},
            {"equals", ConditionTest::Equals},   {"notEqual", ConditionTest::NotEqual},
            {"true", ConditionTest::True},       {"false", ConditionTest::False},
            {"trigger", ConditionTest::Trigger}};
        // A condition on a trigger may leave out "test", as only one test fits it. For the other
        // kinds a missing test matches nothing in the table and is reported as an error.
        std::string tname = kind == ParamKind::Trigger ? "trigger" : "";
        if (t != j.end() && !r.text(*t, member(ptr, "test"), tname)) return false;
        auto found =
            std::find_if(std::begin(tests), std::end(tests), [&](auto& e) { return tname == e.first; });
        if (found == std::end(tests))
            return r.fail(
                t == j.end() ? ptr : member(ptr, "test"),
                "a condition's \"test\" is \"greater\", \"less\", \"equals\", \"notEqual\", \"true\", "
                "\"false\" or \"trigger\"");
        out.test = found->second;
        // Greater and less suit floats and ints. Equality is for ints alone, so a float has to be
        // compared by range. True and false belong to bools, and the trigger test to triggers.
        bool fits = false;
        switch (out.test) {
        case ConditionTest::Greater:
        case ConditionTest::Less:
            fits = kind == ParamKind::Float || kind == ParamKind::Int;
            break;
        case ConditionTest::Equals:
        case ConditionTest::NotEqual:
            fits = kind == ParamKind::Int;
            break;
        case ConditionTest::True:
        case ConditionTest::False:
            fits = kind == ParamKind::Bool;
            break;
        case ConditionTest::Trigger:
            fits = kind == ParamKind::Trigger;
            break;
        }
        if (!fits)
            return r.fail(member(ptr, "test"),
                          "test \"" + tname + "\" does not fit parameter \"" + pname + "\"");
        const bool needsValue = out.test == ConditionTest::Greater || out.test == ConditionTest::Less ||
                                out.test == ConditionTest::Equals || out.test == ConditionTest::NotEqual;
        auto v = j.find("value");
        if (needsValue && v == j.end()) return r.fail(ptr, "test \"" + tname + "\" needs a \"value\"");
        // A value that the test would ignore is an error rather than being dropped silently.
        if (!needsValue && v != j.end())
            return r.fail(member(ptr, "value"), "test \"" + tname + "\" takes no value");
        if (needsValue) {
            // An int parameter must be compared with a whole number, so 1.5 is refused. The value
            // is kept as a float like the others, which is exact for whole numbers up to 16777216.
            if (kind == ParamKind::Int) {
                int iv = 0;
                if (!r.integer(*v, member(ptr, "value"), iv)) return false;
                out.value = static_cast<float>(iv);
            } else if (!r.number(*v, member(ptr, "value"), out.value)) {
                return false;
            }
        }
        return true;
    }

    bool transition(const Json& j, const std::string& ptr, LayerDef& layer) {
        if (!r.onlyKeys(
                j, ptr, "a transition",
                {"from", "to", "conditions", "exitTime", "duration", "offset", "interruption", "toSelf"}))
            return false;
        TransitionDef t;
        auto from = j.find("from");
        if (from == j.end()) return r.fail(ptr, "a transition needs \"from\" (a state or \"any\")");
        // "any" is tested before the state names, so a state with that name cannot be reached
        // through "from". It is stored as -1. A failed name lookup also gives -1 but returns at
        // once, so further down a negative from can only mean any state.
        if (from->is_string() && from->get<std::string>() == "any")
            t.from = -1;
        else if ((t.from = stateNamed(layer, *from, member(ptr, "from"))) < 0)
            return false;
        auto to = j.find("to");
        if (to == j.end()) return r.fail(ptr, "a transition needs \"to\"");
        if ((t.to = stateNamed(layer, *to, member(ptr, "to"))) < 0) return false;
        if (auto conds = j.find("conditions"); conds != j.end()) {
            if (!conds->is_array()) return r.fail(member(ptr, "conditions"), "\"conditions\" is a list");
            for (std::size_t i = 0; i < conds->size(); ++i) {
                Condition cond;
                if (!condition((*conds)[i], element(member(ptr, "conditions"), i), cond)) return false;
                t.conditions.push_back(cond);
            }
        }
        if (auto e = j.find("exitTime"); e != j.end()) {
            // A separate flag is needed because 0 is a valid exit time and could not stand for
            // "none".
            t.hasExitTime = true;
            if (!r.number(*e, member(ptr, "exitTime"), t.exitTime)) return false;
            // There is no upper limit, so 2.5 is accepted.
            if (t.exitTime < 0)
                return r.fail(member(ptr, "exitTime"), "an exit time is a normalized time, 0 or more");
        }
        // An exit time refers to the progress of one particular source state, which a transition
        // from any state does not have. Together with the next check, such a transition always
        // needs at least one condition.
        if (t.from < 0 && t.hasExitTime)
            return r.fail(member(ptr, "exitTime"), "a transition from any state has no exit time");
        // With neither conditions nor an exit time, nothing would say when the transition should
        // happen.
        if (!t.hasExitTime && t.conditions.empty())
            return r.fail(ptr, "a transition needs conditions or an exit time");
        if (auto d = j.find("duration"); d != j.end()) {
            if (!r.number(*d, member(ptr, "duration"), t.duration)) return false;
            if (t.duration < 0) return r.fail(member(ptr, "duration"), "a duration cannot be negative");
        }
        if (auto o = j.find("offset"); o != j.end()) {
            if (!r.number(*o, member(ptr, "offset"), t.offset)) return false;
            if (t.offset < 0) return r.fail(member(ptr, "offset"), "an offset cannot be negative");
        }
        if (auto in = j.find("interruption"); in != j.end()) {
            std::string v;
            if (!r.text(*in, member(ptr, "interruption"), v)) return false;
            if (v == "none")
                t.interruption = Interruption::None;
            else if (v == "source")
                t.interruption = Interruption::Source;
            else if (v == "target")
                t.interruption = Interruption::Target;
            else
                return r.fail(member(ptr, "interruption"),
                              "\"interruption\" is \"none\", \"source\" or \"target\"");
        }
        if (auto s = j.find("toSelf"); s != j.end() && !r.boolean(*s, member(ptr, "toSelf"), t.toSelf))
            return false;
        layer.transitions.push_back(std::move(t));
        return true;
    }

    bool layer(const Json& j, const std::string& ptr) {
        if (!r.onlyKeys(
                j, ptr, "a layer",
                {"name", "weight", "mask", "blending", "ikPass", "defaultState", "states", "transitions"}))
            return false;
        LayerDef l;
        if (auto n = j.find("name"); n != j.end() && !r.text(*n, member(ptr, "name"), l.name)) return false;
        // The layer is not in the list yet, so the size is its own index: an unnamed first layer
        // becomes "Layer 0". The name is set before the states are read because their error
        // messages quote it.
        if (l.name.empty()) l.name = "Layer " + std::to_string(c.layers.size());
        if (auto w = j.find("weight"); w != j.end()) {
            if (!r.number(*w, member(ptr, "weight"), l.weight)) return false;
            if (l.weight < 0 || l.weight > 1)
                return r.fail(member(ptr, "weight"), "a layer's weight is 0 to 1");
        }
        // Naming the one supported mode is allowed, and so is leaving the key out; any other value
        // is an error instead of being ignored.
        if (auto b = j.find("blending");
            b != j.end() && !(b->is_string() && b->get<std::string>() == "override"))
            return r.fail(member(ptr, "blending"), "layers blend by \"override\"");
        if (auto ik = j.find("ikPass"); ik != j.end() && !r.boolean(*ik, member(ptr, "ikPass"), l.ikPass))
            return false;
        if (auto m = j.find("mask"); m != j.end()) {
            if (!m->is_array()) return r.fail(member(ptr, "mask"), "a mask is a list of bone names");
            for (std::size_t i = 0; i < m->size(); ++i) {
                std::string bone;
                if (!r.text((*m)[i], element(member(ptr, "mask"), i), bone)) return false;
                // mask and maskWhere run in parallel, with entry i of one giving the source
                // position of entry i of the other, so they must grow together. The bone names are
                // not checked against a rig here.
                l.mask.push_back(bone);
                l.maskWhere.push_back(r.where(element(member(ptr, "mask"), i)));
            }
        }
        auto states = j.find("states");
        if (states == j.end() || !states->is_array() || states->empty())
            return r.fail(states == j.end() ? ptr : member(ptr, "states"), "a layer needs a list of states");
        // The whole list is read before the default state and the transitions, because both look
        // up states by name. Transitions may therefore refer to states in any order.
        for (std::size_t i = 0; i < states->size(); ++i)
            if (!state((*states)[i], element(member(ptr, "states"), i), l)) return false;
        if (auto d = j.find("defaultState"); d != j.end()) {
            if ((l.defaultState = stateNamed(l, *d, member(ptr, "defaultState"))) < 0) return false;
        }
        if (auto ts = j.find("transitions"); ts != j.end()) {
            if (!ts->is_array()) return r.fail(member(ptr, "transitions"), "\"transitions\" is a list");
            for (std::size_t i = 0; i < ts->size(); ++i)
                if (!transition((*ts)[i], element(member(ptr, "transitions"), i), l)) return false;
        }
        // Appended last, so the controller only ever holds layers that were read completely.
        c.layers.push_back(std::move(l));
        return true;
    }
};

} // namespace

std::shared_ptr<const AnimController> AnimController::parse(const JsonDoc& doc, std::string name,
                                                            const ClipSource& clips, std::string& error) {
    auto c = std::make_shared<AnimController>();
    c->name = std::move(name);
    // The values follow the order of the Parser's fields. It keeps references to the controller,
    // the clip source and the error string, so it must not outlive this call.
    Parser p{anim::DocReader(doc, error), *c, clips, error, {}};
    const Json& j = doc.root;
    if (!p.r.onlyKeys(j, "", "a controller {\"parameters\", \"layers\"}", {"parameters", "layers"}))
        return nullptr;
    // Read before the layers wherever it stands in the document, since conditions and blends look
    // up parameters by name. A controller may have none, but then any reference to one fails.
    if (auto ps = j.find("parameters"); ps != j.end() && !p.parameters(*ps)) return nullptr;
    auto ls = j.find("layers");
    if (ls == j.end() || !ls->is_array() || ls->empty())
        return p.r.fail(ls == j.end() ? "" : "/layers", "a controller needs a list of layers"), nullptr;
    // Layers keep the order of the document.
    for (std::size_t i = 0; i < ls->size(); ++i)
        if (!p.layer((*ls)[i], element("/layers", i))) return nullptr;
    return c;
}

} // namespace ip
