// GraphErrors: the profiler's reports read on a thread loop of the test's own.
#include "GraphErrors.h"

#include "platform/CoreAudio/PipeWireHeaders.h"

// Loading a module into a client's context: the profiler's module teaches it the profiler's messages.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <pipewire/impl-module.h>
#pragma GCC diagnostic pop

#include <cstring>
#include <mutex>

namespace platform::coreaudio::testing {

namespace {

// A node's part of a cycle ended: PW_NODE_ACTIVATION_FINISHED, which the client headers keep to the server.
constexpr int32_t kFinished = 3;

// The block of the driver or of one follower: its id, its name and its status, the times between them skipped.
bool readBlock(const spa_pod* pod, uint32_t& id, std::string& name, int32_t& status)
{
    spa_pod_parser parser;
    spa_pod_frame frame;
    spa_pod_parser_pod(&parser, pod);
    int32_t node = 0;
    const char* named = nullptr;
    int64_t times[4] = {};
    // The parser reads in order, so the id and the name have to come first in the block. A block
    // that breaks off or holds another type here is refused before id and name are written.
    if (spa_pod_parser_push_struct(&parser, &frame) < 0 || spa_pod_parser_get_int(&parser, &node) < 0
        || spa_pod_parser_get_string(&parser, &named) < 0)
        return false;
    // The four times are read only to move the parser on, since the status stands after them.
    for (int64_t& time : times) {
        if (spa_pod_parser_get_long(&parser, &time) < 0)
            return false;
    }
    if (spa_pod_parser_get_int(&parser, &status) < 0)
        return false;
    id = uint32_t(node);
    // The parsed string points into the pod, so it is copied. A missing one becomes empty, which
    // take() does not let replace a name it already has.
    name = named ? named : "";
    return true;
}

} // namespace

uint64_t GraphErrors::take(const spa_pod* pod, size_t size, Nodes& nodes)
{
    // The size is held against a pod header first, because SPA_POD_SIZE reads that header. It
    // counts header and body: a pod that claims a body of 100 bytes needs 108, and with a size of
    // 64 it is refused.
    if (!pod || size < sizeof(spa_pod) || SPA_POD_SIZE(pod) > size || !spa_pod_is_struct(pod))
        return 0;
    uint64_t cycles = 0;
    const void* body = SPA_POD_BODY_CONST(pod);
    const uint32_t bodySize = SPA_POD_BODY_SIZE(pod);
    // spa_pod_is_inside asks that an object fit the body whole, so a last object that runs past
    // the end stops the walk, and the objects before it still count.
    for (auto* object = static_cast<const spa_pod*>(body); spa_pod_is_inside(body, bodySize, object);
         object = static_cast<const spa_pod*>(spa_pod_next(object))) {
        if (!spa_pod_is_object_type(object, SPA_TYPE_OBJECT_Profiler))
            continue;
        ++cycles;
        // Below zero means no count was read, which keeps a driver's earlier xruns from being
        // overwritten by a made-up 0.
        int32_t xruns = -1;
        uint32_t driver = SPA_ID_INVALID;
        const spa_pod_prop* prop;
        // The order of the properties matters: the info's xruns reach a driver block that comes
        // after it, and a driver's id reaches the followers that come after the driver.
        SPA_POD_OBJECT_FOREACH(reinterpret_cast<const spa_pod_object*>(object), prop)
        {
            if (prop->key == SPA_PROFILER_info) {
                spa_pod_parser parser;
                spa_pod_frame frame;
                spa_pod_parser_pod(&parser, &prop->value);
                int64_t counter = 0;
                float loads[3] = {};
                // The xruns stand behind a counter and three loads, which are read only to get to
                // them.
                if (spa_pod_parser_push_struct(&parser, &frame) < 0 || spa_pod_parser_get_long(&parser, &counter) < 0
                    || spa_pod_parser_get_float(&parser, &loads[0]) < 0 || spa_pod_parser_get_float(&parser, &loads[1]) < 0
                    || spa_pod_parser_get_float(&parser, &loads[2]) < 0 || spa_pod_parser_get_int(&parser, &xruns) < 0)
                    xruns = -1;
                continue;
            }
            if (prop->key != SPA_PROFILER_driverBlock && prop->key != SPA_PROFILER_followerBlock)
                continue;
            uint32_t id = 0;
            std::string name;
            int32_t status = 0;
            if (!readBlock(&prop->value, id, name, status))
                continue;
            // The first block seen of an id makes its entry. Later reports add to the same entry,
            // as the map is the caller's and is not cleared here.
            Node& node = nodes[id];
            if (!name.empty())
                node.name = std::move(name);
            if (prop->key == SPA_PROFILER_driverBlock) {
                driver = id;
                // Set, not added, because the driver reports a running total: reports of 5 and
                // then 7 leave 7.
                if (xruns >= 0)
                    node.xruns = uint32_t(xruns);
            }
            // With driver 40 and followers 52 and 53 in one object, all three get 40. A follower
            // with no driver block before it is put down as its own driver.
            node.driver = driver == SPA_ID_INVALID ? id : driver;
            if (status != kFinished)
                ++node.unfinished;
        }
    }
    return cycles;
}

uint64_t GraphErrors::errorsOf(const Nodes& nodes, const Node& node)
{
    auto driver = nodes.find(node.driver);
    // A node with 2 unfinished cycles whose driver has 5 xruns gives 7. A driver finds itself
    // here, so its own xruns count for it; a driver not in the map adds 0.
    return node.unfinished + (driver == nodes.end() ? 0 : driver->second.xruns);
}

// The listeners hold this object's plain address, so it must not move while they are attached.
// Passing its unique_ptr along leaves it in place.
struct GraphErrors::State {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    // Null until the registry announces a profiler; set on the loop's thread.
    pw_proxy* profiler = nullptr;
    spa_hook registryListener {};
    spa_hook profilerListener {};
    mutable std::mutex lock;
    Nodes nodes;          // Guarded by lock.
    uint64_t cycles = 0;  // Guarded by lock.

    ~State()
    {
        // Stopping joins the loop's thread, so no callback runs while the rest is taken down. Then
        // each thing goes before what it was made from: proxies, core, context, loop. The null
        // checks let start() give up at any stage and leave the cleanup to this.
        if (loop)
            pw_thread_loop_stop(loop);
        if (profiler)
            pw_proxy_destroy(profiler);
        if (registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
    }
};

namespace {

// The hook keeps a pointer to this table and does not copy it, so it has to outlive every
// listener, hence the static storage.
const pw_profiler_events kProfilerEvents = [] {
    pw_profiler_events events {};
    events.version = PW_VERSION_PROFILER_EVENTS;
    events.profile = [](void* data, const spa_pod* pod) {
        auto& state = *static_cast<GraphErrors::State*>(data);
        if (!pod)
            return;
        // Held over the whole report, so a reader sees none or all of its cycles.
        std::lock_guard lock(state.lock);
        state.cycles += GraphErrors::take(pod, SPA_POD_SIZE(pod), state.nodes);
    };
    return events;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events events {};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = [](void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict*) {
        auto& state = *static_cast<GraphErrors::State*>(data);
        // The first profiler announced is the one bound. A second would need the same hook, which
        // is already in a list.
        if (state.profiler || std::strcmp(type, PW_TYPE_INTERFACE_Profiler) != 0)
            return;
        state.profiler = static_cast<pw_proxy*>(pw_registry_bind(state.registry, id, type, PW_VERSION_PROFILER, 0));
        if (state.profiler)
            pw_proxy_add_object_listener(state.profiler, &state.profilerListener, &kProfilerEvents, &state);
    };
    return events;
}();

} // namespace

std::unique_ptr<GraphErrors> GraphErrors::start()
{
    pw_init(nullptr, nullptr);
    auto state = std::make_unique<State>();
    state->loop = pw_thread_loop_new("test-graph-errors", nullptr);
    if (!state->loop)
        return nullptr;
    state->context = pw_context_new(pw_thread_loop_get_loop(state->loop), nullptr, 0);
    if (!state->context)
        return nullptr;
    // The profiler's messages are an extension of the protocol, which its module teaches the client.
    pw_context_load_module(state->context, PW_EXTENSION_MODULE_PROFILER, nullptr, nullptr);
    pw_thread_loop_lock(state->loop);
    state->core = pw_context_connect(state->context, nullptr, 0);
    if (state->core) {
        state->registry = pw_core_get_registry(state->core, PW_VERSION_REGISTRY, 0);
        // The loop's thread does not run yet, so the listener is in place before the first global
        // can be delivered.
        if (state->registry)
            pw_registry_add_listener(state->registry, &state->registryListener, &kRegistryEvents, state.get());
    }
    pw_thread_loop_unlock(state->loop);
    if (!state->core || !state->registry || pw_thread_loop_start(state->loop) != 0)
        return nullptr;
    // The constructor is private, which make_unique cannot reach.
    return std::unique_ptr<GraphErrors>(new GraphErrors(std::move(state)));
}

GraphErrors::GraphErrors(std::unique_ptr<State> state) : m_state(std::move(state)) { }

// Defined here because unique_ptr needs the whole of State to delete it, and the header only
// declares it.
GraphErrors::~GraphErrors() = default;

GraphErrors::Nodes GraphErrors::nodes() const
{
    // The map is copied under the lock, so the caller's copy stays as it was while reports go on.
    std::lock_guard lock(m_state->lock);
    return m_state->nodes;
}

uint64_t GraphErrors::cycles() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->cycles;
}

} // namespace platform::coreaudio::testing
