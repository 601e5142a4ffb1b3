// QXScriptContext: the heap with its limits, values across the boundary, native callables and kept functions.
#include "QXScriptContext.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <duktape.h>

#include "platform/Dispatch/Thread.h"
#include "platform/Foundation/Check.h"

#include "QXKeyValue.h"
#include "QXModelBase.h"

using platform::Error;
using platform::Result;
using platform::foundation::Array;
using platform::foundation::Dictionary;
using platform::foundation::Value;

namespace {

// The engine checks its budget once per this many instructions.
constexpr uint64_t kInstructionsPerCheck = 256 * 1024;
// Longest array taken out of a heap.
constexpr duk_size_t kMaxArrayLength = 1 << 20;

// A key that starts with the byte 0xFF is a hidden symbol to Duktape: script code cannot name it
// as an ordinary property, and duk_enum() passes over it. So a script can neither read nor swap
// the pointer and the index that the native callbacks rely on.
const char* const kModelKey = "\xFF" "qxModel";
const char* const kIndexKey = "\xFF" "qxIndex";

Error scriptError(int64_t code, std::string message)
{
    return Error{QXScriptErrorDomain, code, std::move(message)};
}

// The engine's texts are CESU-8: characters beyond the first plane come as
// two encoded surrogates. Those become one UTF-8 sequence; a lone surrogate
// or a malformed byte becomes U+FFFD.
std::string toUTF8(const char* bytes, size_t length)
{
    // The reserve is a first guess. Valid text comes out no longer than it went in, a surrogate
    // pair shrinking from six bytes to four, but a bad byte grows from one to three.
    std::string out;
    out.reserve(length);
    auto replacement = [&] { out += "\xEF\xBF\xBD"; };
    size_t i = 0;
    // The bounds test comes first, so a sequence cut off by the end of the text fails here and its
    // lead byte is replaced; nothing past `length` is read.
    auto continuation = [&](size_t at) { return at < length && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80; };
    while (i < length) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2 && continuation(i + 1)) {
            // C0 and C1 can begin nothing but overlong forms of one-byte characters, so the test
            // above refuses them and they end in the last branch.
            out.append(bytes + i, 2);
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && continuation(i + 1) && continuation(i + 2)) {
            // Four bits come from the lead byte and six from each of the two others. ED A0 BD
            // gives 0xD83D, a high surrogate. A result below 0x800 is overlong and becomes one
            // U+FFFD for its three bytes.
            uint32_t code = ((c & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) | (bytes[i + 2] & 0x3F);
            if (code < 0x800) {
                replacement();
            } else if (code >= 0xD800 && code <= 0xDBFF) {
                // A high surrogate: whole only with the low one right after it.
                if (i + 5 < length + 0 && static_cast<unsigned char>(bytes[i + 3]) == 0xED && continuation(i + 4)
                    && continuation(i + 5)) {
                    uint32_t low = ((bytes[i + 3] & 0x0F) << 12) | ((bytes[i + 4] & 0x3F) << 6) | (bytes[i + 5] & 0x3F);
                    if (low >= 0xDC00 && low <= 0xDFFF) {
                        // Traced with U+1F600, which arrives as ED A0 BD ED B8 80: code is 0xD83D
                        // and low is 0xDE00, so full is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
                        // written as F0 9F 98 80.
                        uint32_t full = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                        out += static_cast<char>(0xF0 | (full >> 18));
                        out += static_cast<char>(0x80 | ((full >> 12) & 0x3F));
                        out += static_cast<char>(0x80 | ((full >> 6) & 0x3F));
                        out += static_cast<char>(0x80 | (full & 0x3F));
                        i += 6;
                        // Both halves are used up, so the loop starts over here; falling through
                        // would add a replacement and step three bytes more.
                        continue;
                    }
                }
                // A high surrogate without its partner costs its own three bytes alone. Whatever
                // follows is looked at afresh in the next round, so a good character after it
                // survives.
                replacement();
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                replacement();
            } else {
                out.append(bytes + i, 3);
            }
            i += 3;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4 && continuation(i + 1) && continuation(i + 2) && continuation(i + 3)) {
            out.append(bytes + i, 4);
            i += 4;
        } else {
            // One byte is skipped, not a whole sequence, so that decoding picks up again at the
            // next byte that can start a character.
            replacement();
            ++i;
        }
    }
    return out;
}

// Reads without converting: a value that is no string gives an empty string, and the slot on the
// stack keeps its value. The length comes from the engine, so a zero byte inside the text does not
// end it.
std::string stringAt(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    const char* bytes = duk_get_lstring(ctx, index, &length);
    return bytes ? toUTF8(bytes, length) : std::string();
}

// Builds the paths named in conversion errors. An empty path adds no dot, so "result" and "items"
// give "result.items", while "" and "items" give "items".
std::string join(const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

} // namespace

// The state shared by the memory functions, the budget check and the calls. Its address is the
// heap's udata, so it has to stay in place for as long as the engine's heap lives. `used` counts
// the bytes the engine asked for, without our headers.
struct QXScriptContext::Heap {
    duk_context* ctx = nullptr;
    QXScriptContext* owner = nullptr;
    size_t used = 0;
    bool heapExhausted = false;
    uint64_t checksLeft = 0;
    bool budgetSpent = false;
    // Numbers both script functions and native callables, so a key such as "fn7" in the stash
    // belongs to one function. An id is not handed out again, even when compiling fails.
    uint64_t nextFunctionId = 1;
};

// The engine's ways into our code; each finds its context through the heap's memory functions.
struct QXScriptContext::Bridge {
    // Stands in front of each block and remembers its size, which the engine does not pass back
    // when it frees or resizes. The alignment makes it 16 bytes long, so the memory after it is
    // aligned as well as the block itself.
    struct alignas(16) Header {
        size_t size;
    };

    static Heap& heapOf(duk_context* ctx)
    {
        duk_memory_functions functions;
        duk_get_memory_functions(ctx, &functions);
        return *static_cast<Heap*>(functions.udata);
    }

    // Refuses a block that would carry `used` past the limit and notes that in heapExhausted, from
    // which failure() picks its error. A null from malloc leaves the flag alone. A request of 100
    // bytes takes 116 from malloc and counts as 100.
    static void* allocate(void* udata, duk_size_t size)
    {
        auto& heap = *static_cast<Heap*>(udata);
        if (size == 0)
            return nullptr;
        if (heap.used + size > heap.owner->m_limits.heapBytes) {
            heap.heapExhausted = true;
            return nullptr;
        }
        auto* raw = static_cast<Header*>(std::malloc(sizeof(Header) + size));
        if (!raw)
            return nullptr;
        raw->size = size;
        heap.used += size;
        return raw + 1;
    }

    // Follows realloc's contract: a null pointer allocates, a size of zero frees, and after a null
    // answer to a larger request the old block is still valid and still counted.
    static void* reallocate(void* udata, void* pointer, duk_size_t size)
    {
        auto& heap = *static_cast<Heap*>(udata);
        if (!pointer)
            return allocate(udata, size);
        auto* raw = static_cast<Header*>(pointer) - 1;
        if (size == 0) {
            release(udata, pointer);
            return nullptr;
        }
        // Read before realloc, since the old header may be gone afterwards. Growing from 100 to
        // 300 bytes with 1000 in use is measured as 1000 - 100 + 300 = 1200 against the limit; a
        // shrinking block is not held to it.
        size_t old = raw->size;
        if (size > old && heap.used - old + size > heap.owner->m_limits.heapBytes) {
            heap.heapExhausted = true;
            return nullptr;
        }
        auto* moved = static_cast<Header*>(std::realloc(raw, sizeof(Header) + size));
        if (!moved)
            return nullptr;
        moved->size = size;
        heap.used = heap.used - old + size;
        return moved + 1;
    }

    static void release(void* udata, void* pointer)
    {
        if (!pointer)
            return;
        auto& heap = *static_cast<Heap*>(udata);
        auto* raw = static_cast<Header*>(pointer) - 1;
        // The header lies inside the block about to be freed, so its size has to be taken off
        // first.
        heap.used -= raw->size;
        std::free(raw);
    }

    // Duktape requires that its fatal handler does not return. It is reached by errors raised
    // outside a protected call, which is why the work on the heap goes through protect().
    [[noreturn]] static void fatal(void*, const char* message)
    {
        platform::fail(std::string("the script engine failed: ") + (message ? message : "no reason given"));
    }

    // Gives the coming call a fresh budget and clears the marks of the last one, so that failure()
    // does not blame an old stop for a new error.
    static void beginCall(Heap& heap)
    {
        // Whole checks, rounded down, but at least one. A budget of 1,000,000 gives 1,000,000 /
        // 262,144 = 3 checks: three pass and the fourth stops the script, so the limit is kept to
        // within about one interval.
        heap.checksLeft = std::max<uint64_t>(1, heap.owner->m_limits.instructionBudget / kInstructionsPerCheck);
        heap.budgetSpent = false;
        heap.heapExhausted = false;
    }

    // Runs `body` inside a protected call, so that an engine error in it (a
    // full heap while pushing, say) comes back as false with the error at the
    // top of the stack, instead of stopping the process. On success the
    // stack is as before, less the `arguments` top values that moved into
    // the call as its first values.
    static bool protect(duk_context* ctx, const std::function<void(duk_context*)>& body, duk_idx_t arguments = 0)
    {
        // duk_safe_call takes a plain function pointer, so the lambda captures nothing and `body`
        // travels through udata. The body outlives the call, as the caller holds it.
        auto run = [](duk_context* c, void* udata) -> duk_ret_t {
            (*static_cast<const std::function<void(duk_context*)>*>(udata))(c);
            return 0;
        };
        // One result, so that a failure leaves its error.
        if (duk_safe_call(ctx, run, const_cast<std::function<void(duk_context*)>*>(&body), arguments, 1) != DUK_EXEC_SUCCESS)
            return false;
        // One result slot was asked for and `run` returns none, so the engine fills it with
        // undefined. Taking it off restores the caller's stack.
        duk_pop(ctx);
        return true;
    }

    // The error at the top of the stack, made into ours; the stack keeps it.
    static Error failure(QXScriptContext& context, duk_context* ctx)
    {
        // Both marks are copied before anything else touches the heap: collecting and reading the
        // error allocate, and may set heapExhausted again for a reason that is not the script's.
        Heap& heap = *context.m_heap;
        bool spent = heap.budgetSpent;
        bool exhausted = heap.heapExhausted;
        // What the failed call left is garbage now; collect it before describing the error.
        heap.heapExhausted = false;
        duk_gc(ctx, 0);
        Exception exception;
        exception.message = "unknown error";
        duk_idx_t error = duk_get_top_index(ctx);
        // Reading the error makes strings, which a heap at its cap may refuse.
        // The call gets its own copy of the error, as its first value.
        duk_dup(ctx, error);
        (void)protect(ctx, [&](duk_context* c) {
            // duk_safe_to_string replaces the value in its slot, so a duplicate is turned into
            // text and the error stays an object whose lineNumber and fileName can still be read.
            duk_dup(c, 0);
            exception.message = duk_safe_to_string(c, -1) ? stringAt(c, -1) : std::string("unknown error");
            duk_pop(c);
            if (duk_is_object(c, 0)) {
                if (duk_get_prop_string(c, 0, "lineNumber") && duk_is_number(c, -1))
                    exception.line = static_cast<int>(duk_get_int(c, -1));
                duk_pop(c);
                if (duk_get_prop_string(c, 0, "fileName") && duk_is_string(c, -1))
                    exception.fileName = stringAt(c, -1);
                duk_pop(c);
            }
        }, 1);
        // A failure of the reads leaves its own error above the one described.
        duk_set_top(ctx, error + 1);
        // The exception is recorded and handed to the handler for budget and heap stops too, with
        // the engine's own message; the returned error then carries the clearer text. If both
        // marks are set, the budget is the one reported.
        context.m_lastException = exception;
        if (context.m_exceptionHandler)
            context.m_exceptionHandler(exception);
        if (spent)
            return scriptError(BudgetSpent, "the script was stopped: it ran past its budget of "
                    + std::to_string(context.m_limits.instructionBudget) + " instructions");
        if (exhausted)
            return scriptError(HeapExhausted, "the script was stopped: it needed more than "
                    + std::to_string(context.m_limits.heapBytes) + " bytes of heap");
        std::string where = exception.line > 0 ? " (line " + std::to_string(exception.line) + ")" : std::string();
        return scriptError(ScriptException, exception.message + where);
    }

    // Converts by recursion and tells undefined from null: undefined gives an empty optional, null
    // an optional holding an empty Value. It may run script getters and make strings, both of
    // which can raise engine errors, so it is called inside a protected call or from a native
    // callback. `path` serves the messages alone.
    static Result<std::optional<Value>> toValue(duk_context* ctx, duk_idx_t index, int depth, const std::string& path)
    {
        // A negative index counts from the top and would point elsewhere once the loops below push
        // items, so it is made absolute first.
        index = duk_require_normalize_index(ctx, index);
        // This also ends cycles. An object that holds itself goes down one level at a time until
        // the depth passes kMaxNesting and then gives an error, where otherwise the recursion
        // would not end.
        if (depth > kMaxNesting)
            return scriptError(NotConvertible, "a value nests deeper than " + std::to_string(kMaxNesting) + " at '" + path + "'");
        switch (duk_get_type(ctx, index)) {
        case DUK_TYPE_UNDEFINED:
            return std::optional<Value>();
        case DUK_TYPE_NULL:
            return std::optional<Value>(Value());
        case DUK_TYPE_BOOLEAN:
            return std::optional<Value>(Value(static_cast<bool>(duk_get_boolean(ctx, index))));
        case DUK_TYPE_NUMBER: {
            double number = duk_get_number(ctx, index);
            // Script numbers are doubles, and whole ones below 2^53 in size are exact, so 3.0
            // becomes the integer 3. 0.5, NaN, the infinities and 2^53 itself stay doubles; the
            // finite test comes first, because casting an infinity to an integer is undefined.
            if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 9007199254740992.0)
                return std::optional<Value>(Value(static_cast<int64_t>(number)));
            return std::optional<Value>(Value(number));
        }
        case DUK_TYPE_STRING:
            return std::optional<Value>(Value(stringAt(ctx, index)));
        case DUK_TYPE_OBJECT:
            break;
        default:
            return scriptError(NotConvertible, "a value at '" + path + "' has no property-list form");
        }
        // These are objects to the engine as well, so they need a test of their own. A model
        // object cannot come back out as a dictionary for the same reason: its own valueForKey
        // property is a function.
        if (duk_is_function(ctx, index) || duk_is_buffer_data(ctx, index))
            return scriptError(NotConvertible, "a function or buffer at '" + path + "' has no property-list form");
        if (duk_is_array(ctx, index)) {
            // The length is checked before the loop because an array can be sparse: setting one
            // item at index 4,000,000,000 makes a length that would be filled with that many
            // nulls.
            duk_size_t length = duk_get_length(ctx, index);
            if (length > kMaxArrayLength)
                return scriptError(NotConvertible, "an array at '" + path + "' is longer than " + std::to_string(kMaxArrayLength));
            Array items;
            for (duk_size_t i = 0; i < length; ++i) {
                duk_get_prop_index(ctx, index, static_cast<duk_uarridx_t>(i));
                auto item = toValue(ctx, -1, depth + 1, join(path, std::to_string(i)));
                // Popped before the result is tested, so the stack is level on the error path as
                // well.
                duk_pop(ctx);
                if (!item)
                    return item.error();
                // An array keeps its positions, so undefined becomes null here: [1, undefined]
                // gives two items. In an object the entry is dropped instead, and {a: undefined}
                // gives an empty dictionary.
                items.append(item->value_or(Value()));
            }
            return std::optional<Value>(Value(std::move(items)));
        }
        Dictionary entries;
        // The enumerator stays on the stack throughout the loop. Each duk_next puts a key and its
        // value above it, at -2 and -1, and both must be popped before the next round finds the
        // enumerator at -1 again.
        duk_enum(ctx, index, DUK_ENUM_OWN_PROPERTIES_ONLY);
        while (duk_next(ctx, -1, 1)) {
            std::string key = stringAt(ctx, -2);
            auto entry = toValue(ctx, -1, depth + 1, join(path, key));
            duk_pop_2(ctx);
            if (!entry) {
                duk_pop(ctx);
                return entry.error();
            }
            if (*entry)
                entries.set(key, std::move(**entry));
        }
        duk_pop(ctx);
        return std::optional<Value>(Value(std::move(entries)));
    }

    // Leaves exactly one value on the stack whatever the kind, as the puts below and the callers
    // count on. Unlike toValue() it reports nothing: what is too deep or has no script form
    // becomes null.
    static void pushValue(duk_context* ctx, const Value& value, int depth)
    {
        if (depth > kMaxNesting) {
            duk_push_null(ctx);
            return;
        }
        switch (value.kind()) {
        case Value::Kind::Boolean:
            duk_push_boolean(ctx, *value.boolean());
            return;
        case Value::Kind::Number:
            duk_push_number(ctx, value.doubleValue().value_or(0));
            return;
        case Value::Kind::String:
            duk_push_lstring(ctx, value.string()->data(), value.string()->size());
            return;
        case Value::Kind::Object:
            // A function of this heap crosses as itself; any other object as null.
            if (auto function = value.objectAs<QXScriptFunction>();
                function && function->m_context == heapOf(ctx).owner && !function->m_contextAlive.expired()) {
                // The function object lives in the stash under its id. Removing the stash from
                // beneath it leaves the function as the single pushed value.
                duk_push_global_stash(ctx);
                duk_get_prop_string(ctx, -1, ("fn" + std::to_string(function->m_id)).c_str());
                duk_remove(ctx, -2);
                return;
            }
            duk_push_null(ctx);
            return;
        case Value::Kind::Array: {
            duk_idx_t array = duk_push_array(ctx);
            duk_uarridx_t at = 0;
            for (const auto& item : *value.array()) {
                pushValue(ctx, item, depth + 1);
                duk_put_prop_index(ctx, array, at++);
            }
            return;
        }
        case Value::Kind::Dictionary: {
            duk_idx_t object = duk_push_object(ctx);
            for (const auto& entry : *value.dictionary()) {
                // Script properties are named by strings, so an entry under another kind of key is
                // left out.
                if (!entry.key.string())
                    continue;
                pushValue(ctx, entry.value, depth + 1);
                duk_put_prop_lstring(ctx, object, entry.key.string()->data(), entry.key.string()->size());
            }
            return;
        }
        default:
            duk_push_null(ctx);
            return;
        }
    }

    // Run by the engine when the script object is collected or the heap is destroyed. It deletes
    // the holder, which is one shared reference; the model itself goes only if that was the last.
    static duk_ret_t finalizeModel(duk_context* ctx)
    {
        if (duk_get_prop_string(ctx, 0, kModelKey))
            delete static_cast<std::shared_ptr<QXModelBase>*>(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
        // A finalizer can run more than once for an object, so the pointer is cleared; a second
        // run then deletes null, which does nothing.
        duk_push_pointer(ctx, nullptr);
        duk_put_prop_string(ctx, 0, kModelKey);
        return 0;
    }

    // Null for a value that is no object and for an object without our hidden pointer. The plain
    // pointer is good for as long as the script object keeps its holder.
    static QXModelBase* modelAt(duk_context* ctx, duk_idx_t index)
    {
        if (!duk_is_object(ctx, index))
            return nullptr;
        duk_get_prop_string(ctx, index, kModelKey);
        auto* holder = static_cast<std::shared_ptr<QXModelBase>*>(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
        return holder ? holder->get() : nullptr;
    }

    // As modelAt(), but with a reference of its own, for callers that run code which may let go of
    // the script object or of the model's other owners.
    static std::shared_ptr<QXModelBase> sharedModelAt(duk_context* ctx, duk_idx_t index)
    {
        if (!duk_is_object(ctx, index))
            return nullptr;
        duk_get_prop_string(ctx, index, kModelKey);
        auto* holder = static_cast<std::shared_ptr<QXModelBase>*>(duk_get_pointer(ctx, -1));
        duk_pop(ctx);
        return holder ? *holder : nullptr;
    }

    // Tries the listed types one by one; a value of a type outside the list reaches the script as
    // undefined. An int64_t goes through double, so beyond 2^53 it may be rounded.
    static void pushKeyValue(duk_context* ctx, const platform::observation::AnyValue& value)
    {
        if (const auto* plist = value.get<Value>())
            pushValue(ctx, *plist, 0);
        else if (const auto* text = value.get<std::string>())
            duk_push_lstring(ctx, text->data(), text->size());
        else if (const auto* real = value.get<double>())
            duk_push_number(ctx, *real);
        else if (const auto* single = value.get<float>())
            duk_push_number(ctx, *single);
        else if (const auto* integer = value.get<int>())
            duk_push_int(ctx, *integer);
        else if (const auto* wide = value.get<int64_t>())
            duk_push_number(ctx, static_cast<double>(*wide));
        else if (const auto* flag = value.get<bool>())
            duk_push_boolean(ctx, *flag);
        else
            duk_push_undefined(ctx);
    }

    static duk_ret_t modelValueForKey(duk_context* ctx)
    {
        duk_push_this(ctx);
        QXModelBase* model = modelAt(ctx, -1);
        duk_pop(ctx);
        // Returning 0 from a native function gives the script undefined, and returning 1 gives it
        // the value at the top of the stack. So a key that is no string reads as undefined and
        // does not throw.
        if (!model || !duk_is_string(ctx, 0))
            return 0;
        pushKeyValue(ctx, model->valueForKey(stringAt(ctx, 0)));
        return 1;
    }

    // Writes as a binding does, in the type the key holds, and announces the
    // change; answers whether the model took it.
    static duk_ret_t modelSetValueForKey(duk_context* ctx)
    {
        duk_push_this(ctx);
        auto model = sharedModelAt(ctx, -1);
        duk_pop(ctx);
        if (!model || !duk_is_string(ctx, 1))
            return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", "setValueForKey(value, key) of a model object");
        auto value = toValue(ctx, 0, 0, "value");
        if (!value)
            return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", value.error().message.c_str());
        // The script's undefined is written as an empty Value, the same as null.
        bool written = QXSetValueForKeyPath(*model, value->value_or(Value()), stringAt(ctx, 1));
        if (written)
            model->modelChanged();
        duk_push_boolean(ctx, written);
        return 1;
    }

    // Each push makes a new script object with its own holder, so one model pushed twice gives two
    // objects that are not === to each other. The model lives at least until the engine finalizes
    // them.
    static void pushModel(duk_context* ctx, const std::shared_ptr<QXModelBase>& model)
    {
        duk_idx_t object = duk_push_object(ctx);
        duk_push_c_function(ctx, modelValueForKey, 1);
        duk_put_prop_string(ctx, object, "valueForKey");
        duk_push_c_function(ctx, modelSetValueForKey, 2);
        duk_put_prop_string(ctx, object, "setValueForKey");
        auto holder = std::make_unique<std::shared_ptr<QXModelBase>>(model);
        duk_push_c_function(ctx, finalizeModel, 2);
        // Set before the pointer is stored, so there is no moment at which the object has a holder
        // and no finalizer. If the store fails, the finalizer finds no pointer and deletes
        // nothing.
        duk_set_finalizer(ctx, object);
        duk_push_pointer(ctx, holder.get());
        duk_put_prop_string(ctx, object, kModelKey);
        holder.release();  // The finalizer owns it now.
    }

    static duk_ret_t consoleLog(duk_context* ctx)
    {
        auto& context = *heapOf(ctx).owner;
        // One argument is logged: console.log("a", "b") gives "a", and a call without arguments
        // gives "undefined". The conversion happens in the argument's slot, and stringAt() then
        // reads the text from there.
        std::string line = duk_get_top(ctx) > 0 ? (duk_safe_to_string(ctx, 0), stringAt(ctx, 0)) : std::string("undefined");
        if (context.m_logHandler)
            context.m_logHandler(line);
        else
            context.m_logLines.push_back(std::move(line));
        return 0;
    }

    // One C function serves all the callables of a kind. What tells them apart is the number that
    // defineGlobal() stored on the function object, and it is the position in the matching table.
    static size_t indexOfCurrentFunction(duk_context* ctx)
    {
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kIndexKey);
        auto index = static_cast<size_t>(duk_get_uint(ctx, -1));
        duk_pop_2(ctx);
        return index;
    }

    // Turns the arguments into Values, with undefined as null, and runs the native function. An
    // error it answers is thrown into the script, where it can be caught; an empty answer becomes
    // undefined.
    static duk_ret_t callNative(duk_context* ctx)
    {
        auto& context = *heapOf(ctx).owner;
        size_t index = indexOfCurrentFunction(ctx);
        std::vector<Value> arguments;
        for (duk_idx_t i = 0, count = duk_get_top(ctx); i < count; ++i) {
            auto argument = toValue(ctx, i, 0, "argument " + std::to_string(i));
            if (!argument)
                return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", argument.error().message.c_str());
            arguments.push_back(argument->value_or(Value()));
        }
        // A copy: the function may define others, which moves the table.
        NativeFunction function = context.m_natives.at(index);
        auto answer = function(arguments);
        if (!answer)
            return duk_error(ctx, DUK_ERR_ERROR, "%s", answer.error().message.c_str());
        if (!*answer)
            return 0;
        pushValue(ctx, **answer, 0);
        return 1;
    }

    // Takes the model from the first argument and ignores the rest. An empty answer gives the
    // script undefined.
    static duk_ret_t callModelCallable(duk_context* ctx)
    {
        auto& context = *heapOf(ctx).owner;
        size_t index = indexOfCurrentFunction(ctx);
        QXModelBase* model = modelAt(ctx, 0);
        if (!model)
            return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", "expected a model object");
        ModelCallable callable = context.m_modelCallables.at(index);
        auto answer = callable(*model);
        if (!answer)
            return 0;
        pushValue(ctx, *answer, 0);
        return 1;
    }

    static duk_ret_t callObjectCallable(duk_context* ctx)
    {
        auto& context = *heapOf(ctx).owner;
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kIndexKey);
        // Here the number is an id and not a position, because these callables are erased as their
        // functions go and positions would shift. It is read as a double since an id has 64 bits
        // and duk_get_uint gives 32.
        auto id = static_cast<uint64_t>(duk_get_number(ctx, -1));
        duk_pop_2(ctx);
        auto found = context.m_objectCallables.find(id);
        if (found == context.m_objectCallables.end())
            return duk_error(ctx, DUK_ERR_ERROR, "%s", "the native function has gone");
        auto object = sharedModelAt(ctx, 0);
        if (!object)
            return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", "expected a model object");
        std::optional<Value> value;
        // A missing second argument, undefined and null all leave `value` empty, so the callable
        // cannot tell them apart.
        if (duk_get_top(ctx) > 1 && !duk_is_null_or_undefined(ctx, 1)) {
            auto argument = toValue(ctx, 1, 0, "argument 1");
            if (!argument)
                return duk_error(ctx, DUK_ERR_TYPE_ERROR, "%s", argument.error().message.c_str());
            value = std::move(*argument);
        }
        // A copy: the callable may let its own function go.
        ObjectCallable callable = found->second;
        auto answer = callable(object, std::move(value));
        if (!answer)
            return 0;
        pushValue(ctx, *answer, 0);
        return 1;
    }

    // False when the heap had no room for it.
    static bool defineGlobal(duk_context* ctx, std::string_view name, duk_c_function function, size_t index)
    {
        duk_idx_t top = duk_get_top(ctx);
        bool defined = protect(ctx, [&](duk_context* c) {
            duk_push_global_object(c);
            duk_push_c_function(c, function, DUK_VARARGS);
            duk_push_uint(c, static_cast<duk_uint_t>(index));
            duk_put_prop_string(c, -2, kIndexKey);
            duk_put_prop_lstring(c, -2, name.data(), name.size());
            duk_pop(c);
        });
        duk_set_top(ctx, top);
        return defined;
    }
};

int QXScriptContextBudgetSpent(void* udata)
{
    // Once the count is at zero it stays there, so each later check answers 1 as well until
    // beginCall() refills it. A script that catches the error wins no more time by it.
    auto& heap = *static_cast<QXScriptContext::Heap*>(udata);
    if (heap.checksLeft == 0) {
        heap.budgetSpent = true;
        return 1;
    }
    --heap.checksLeft;
    return 0;
}

QXScriptContext::QXScriptContext(Limits limits) : m_heap(std::make_unique<Heap>()), m_limits(limits)
{
    // The memory functions read their limit through `owner`, so it has to be set before create()
    // makes the engine's heap, which allocates at once.
    m_heap->owner = this;
}

Result<std::unique_ptr<QXScriptContext>> QXScriptContext::create(Limits limits)
{
    std::unique_ptr<QXScriptContext> context(new QXScriptContext(limits));
    Heap& heap = *context->m_heap;
    heap.ctx = duk_create_heap(Bridge::allocate, Bridge::reallocate, Bridge::release, &heap, Bridge::fatal);
    if (!heap.ctx)
        return scriptError(HeapExhausted, "no script heap could be made within " + std::to_string(limits.heapBytes) + " bytes");
    // Installing `console` allocates and may fail under a small limit. Inside protect() that comes
    // back as an error of create(), where outside it the fatal handler would stop the process.
    bool installed = Bridge::protect(heap.ctx, [](duk_context* ctx) {
        duk_push_global_object(ctx);
        duk_push_object(ctx);
        duk_push_c_function(ctx, Bridge::consoleLog, DUK_VARARGS);
        duk_put_prop_string(ctx, -2, "log");
        duk_put_prop_string(ctx, -2, "console");
        duk_pop(ctx);
    });
    if (!installed)
        return scriptError(HeapExhausted, "no script heap could be set up within " + std::to_string(limits.heapBytes) + " bytes");
    return context;
}

QXScriptContext& QXScriptContext::shared()
{
    platform::check(platform::dispatch::isMainThread(), "the shared script context used off the main thread");
    // Made at the first call and released from its unique_ptr on purpose, so no destructor runs
    // for it at exit and functions held by other static objects do not outlive it.
    static auto& context = *[] {
        auto made = create();
        platform::check(made.ok(), "the shared script context could not be made");
        return std::move(made).value().release();
    }();
    return context;
}

QXScriptContext::~QXScriptContext()
{
    // The order matters. Destroying the heap runs the finalizers, which may let models go, and
    // with them functions of this context. Those see m_alive expired and return at once, where
    // otherwise they would reach into a heap being taken down.
    m_alive.reset();
    if (m_heap->ctx)
        duk_destroy_heap(m_heap->ctx);
}

// Compiles the source as a program and answers the value of its last expression. "1 + 1" gives 2
// and false; "var x;" gives an empty Value and true, the flag that keeps undefined apart from
// null.
Result<QXScriptContext::Completion> QXScriptContext::evaluate(std::string_view source, std::string_view fileName)
{
    duk_context* ctx = m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    Bridge::beginCall(*m_heap);
    Result<std::optional<Value>> answer = std::optional<Value>();
    bool ran = Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_lstring(c, source.data(), source.size());
        duk_push_lstring(c, fileName.data(), fileName.size());
        duk_compile(c, 0);
        duk_call(c, 0);
        // Converted while still protected, since a getter in the result may throw and the copied
        // strings need heap. A result with no property-list form is returned as an error directly,
        // without passing through failure() and the exception handler.
        answer = Bridge::toValue(c, -1, 0, "result");
        duk_pop(c);
    });
    if (!ran)
        answer = Bridge::failure(*this, ctx);
    duk_set_top(ctx, top);
    if (!answer)
        return answer.error();
    return Completion{answer->value_or(Value()), !answer->has_value()};
}

// A global that does not exist and one that holds undefined both give an empty optional; one that
// holds null gives an empty Value.
Result<std::optional<Value>> QXScriptContext::globalValue(std::string_view name)
{
    duk_context* ctx = m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    Result<std::optional<Value>> value = std::optional<Value>();
    bool read = Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_global_object(c);
        duk_get_prop_lstring(c, -1, name.data(), name.size());
        value = Bridge::toValue(c, -1, 0, std::string(name));
        duk_pop_2(c);
    });
    if (!read)
        value = Bridge::failure(*this, ctx);
    duk_set_top(ctx, top);
    return value;
}

Result<void> QXScriptContext::setGlobalValue(std::string_view name, const Value& value)
{
    duk_context* ctx = m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    Bridge::beginCall(*m_heap);
    bool set = Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_global_object(c);
        Bridge::pushValue(c, value, 0);
        duk_put_prop_lstring(c, -2, name.data(), name.size());
        duk_pop(c);
    });
    Result<void> result;
    if (!set)
        result = Bridge::failure(*this, ctx);
    duk_set_top(ctx, top);
    return result;
}

void QXScriptContext::defineNativeFunction(std::string_view name, NativeFunction function)
{
    // Appended first, so that its position is known when the global is made. A second definition
    // under the same name gets a new position, and a script that kept the old function still
    // reaches the old entry.
    m_natives.push_back(std::move(function));
    Bridge::defineGlobal(m_heap->ctx, name, Bridge::callNative, m_natives.size() - 1);
}

void QXScriptContext::defineModelCallable(std::string_view name, ModelCallable callable)
{
    m_modelCallables.push_back(std::move(callable));
    Bridge::defineGlobal(m_heap->ctx, name, Bridge::callModelCallable, m_modelCallables.size() - 1);
}

namespace {

// Parameter names are pasted into source text, so a name such as "a) {" must be refused here.
// Reserved words pass and fail later, in the compiler. The casts are needed because the character
// tests are undefined for negative values.
bool isIdentifier(std::string_view name)
{
    return !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]))
        && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
           });
}

} // namespace

Result<std::shared_ptr<QXScriptFunction>> QXScriptContext::defineFunction(
    const std::vector<std::string>& parameters, std::string_view body)
{
    return defineFunction(std::string_view(), parameters, body);
}

Result<std::shared_ptr<QXScriptFunction>> QXScriptContext::defineFunction(
    std::string_view functionName, const std::vector<std::string>& parameters, std::string_view body)
{
    if (!functionName.empty() && !isIdentifier(functionName))
        return scriptError(BadDefinition, "the function name '" + std::string(functionName) + "' is no identifier");
    std::string source = "function " + std::string(functionName) + "(";
    for (size_t i = 0; i < parameters.size(); ++i) {
        const std::string& name = parameters[i];
        if (!isIdentifier(name))
            return scriptError(BadDefinition, "the parameter name '" + name + "' is no identifier");
        source += (i ? ", " : "") + name;
    }
    // The body starts on the first line, so its line numbers are the engine's.
    source += ") {";
    source += body;
    // The line break keeps a body that ends in a // comment from swallowing the closing brace.
    // With the name f, the parameters a and b and the body "return a + b", the text is "function
    // f(a, b) {return a + b", a line break and "}".
    source += "\n}";
    duk_context* ctx = m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    Bridge::beginCall(*m_heap);
    uint64_t id = m_heap->nextFunctionId++;
    std::string key = "fn" + std::to_string(id);
    bool compiled = Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_global_stash(c);
        duk_push_lstring(c, source.data(), source.size());
        duk_push_string(c, "function");
        // With this flag the text is compiled as one function and the function itself is left on
        // the stack; nothing of the body runs yet. Its place in the stash keeps it from being
        // collected, as the C++ object holds the id alone.
        duk_compile(c, DUK_COMPILE_FUNCTION);
        duk_put_prop_string(c, -2, key.c_str());
        duk_pop(c);
    });
    if (!compiled) {
        // failure() reads the error from the top of the stack, so it has to come before the stack
        // is cut back.
        Error error = Bridge::failure(*this, ctx);
        duk_set_top(ctx, top);
        return error;
    }
    duk_set_top(ctx, top);
    return std::make_shared<QXScriptFunction>(QXScriptFunction::PassKey(), *this, id);
}

std::shared_ptr<QXScriptFunction> QXScriptContext::defineFunctionOrStop(
    const std::vector<std::string>& parameters, std::string_view body)
{
    auto function = defineFunction(parameters, body);
    if (!function)
        platform::fail("a markup function does not compile: " + function.error().message);
    return std::move(function).value();
}

// The getter sees the object alone; a second argument from the script is dropped.
std::shared_ptr<QXScriptFunction> QXScriptContext::functionWithGetter(ObjectGetter getter)
{
    return functionWithCallable([getter = std::move(getter)](const std::shared_ptr<QXModelBase>& object, std::optional<Value>) {
        return getter(object);
    });
}

std::shared_ptr<QXScriptFunction> QXScriptContext::functionWithSetter(ObjectSetter setter)
{
    return functionWithCallable(
        [setter = std::move(setter)](const std::shared_ptr<QXModelBase>& object, std::optional<Value> value) {
            setter(object, std::move(value));
            return std::optional<Value>();
        });
}

// Makes a function in two halves joined by the id: a script function in the stash under "fn" and
// the id, and the callable in m_objectCallables. The callable is stored only after the script half
// exists.
std::shared_ptr<QXScriptFunction> QXScriptContext::functionWithCallable(ObjectCallable callable)
{
    duk_context* ctx = m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    uint64_t id = m_heap->nextFunctionId++;
    std::string key = "fn" + std::to_string(id);
    bool made = Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_global_stash(c);
        duk_push_c_function(c, Bridge::callObjectCallable, DUK_VARARGS);
        duk_push_number(c, static_cast<double>(id));
        duk_put_prop_string(c, -2, kIndexKey);
        duk_put_prop_string(c, -2, key.c_str());
        duk_pop(c);
    });
    duk_set_top(ctx, top);
    // The shared heap holds only functions of our own; one it has no room for is a broken build.
    platform::check(made, "a native function could not be made in the script heap");
    m_objectCallables.emplace(id, std::move(callable));
    return std::make_shared<QXScriptFunction>(QXScriptFunction::PassKey(), *this, id);
}

// The context is held by plain pointer, so the function does not keep it alive. m_contextAlive
// tells whether the pointer may still be followed, and the destructor and callWithModel() ask it
// first.
QXScriptFunction::QXScriptFunction(PassKey, QXScriptContext& context, uint64_t id)
    : m_context(&context), m_contextAlive(context.m_alive), m_id(id)
{
}

QXScriptFunction::~QXScriptFunction()
{
    if (m_contextAlive.expired())
        return;
    // Moved out first: letting a callable go may let other functions go.
    QXScriptContext::ObjectCallable callable;
    if (auto found = m_context->m_objectCallables.find(m_id); found != m_context->m_objectCallables.end()) {
        callable = std::move(found->second);
        m_context->m_objectCallables.erase(found);
    }
    duk_context* ctx = m_context->m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    std::string key = "fn" + std::to_string(m_id);
    // A heap too full to take the key's text keeps the function until the heap goes.
    (void)QXScriptContext::Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_global_stash(c);
        // With the key gone the engine may collect the function. A script that saved it elsewhere
        // can still call it: a compiled one runs on, and a native one throws "the native function
        // has gone", as its callable was erased above.
        duk_del_prop_string(c, -1, key.c_str());
        duk_pop(c);
    });
    duk_set_top(ctx, top);
}

Result<std::optional<Value>> QXScriptFunction::call(std::span<const Value> arguments)
{
    return callWithModel(nullptr, arguments);
}

// Passes the model, if there is one, as the first argument and the others after it. That is the
// order callObjectCallable() reads, so a function made from a getter or setter and called without
// a model gives a "expected a model object" error.
Result<std::optional<Value>> QXScriptFunction::callWithModel(
    const std::shared_ptr<QXModelBase>& model, std::span<const Value> arguments)
{
    if (m_contextAlive.expired())
        return scriptError(QXScriptContext::ContextGone, "the function's script context has gone");
    using Bridge = QXScriptContext::Bridge;
    duk_context* ctx = m_context->m_heap->ctx;
    duk_idx_t top = duk_get_top(ctx);
    std::string key = "fn" + std::to_string(m_id);
    Bridge::beginCall(*m_context->m_heap);
    Result<std::optional<QXScriptContext::Value>> answer = std::optional<QXScriptContext::Value>();
    bool ran = Bridge::protect(ctx, [&](duk_context* c) {
        duk_push_global_stash(c);
        duk_get_prop_string(c, -1, key.c_str());
        // duk_call expects the function directly below its arguments, so the stash is taken out
        // from under it before they are pushed.
        duk_remove(c, -2);
        duk_idx_t count = 0;
        if (model) {
            Bridge::pushModel(c, model);
            ++count;
        }
        for (const auto& argument : arguments) {
            Bridge::pushValue(c, argument, 0);
            ++count;
        }
        duk_call(c, count);
        answer = Bridge::toValue(c, -1, 0, "result");
        duk_pop(c);
    });
    if (!ran)
        answer = Bridge::failure(*m_context, ctx);
    duk_set_top(ctx, top);
    return answer;
}
