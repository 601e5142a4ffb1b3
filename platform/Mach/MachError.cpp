// MachError: readable texts for the status codes of MachTypes.h.
#include "platform/Mach/MachError.h"

#include "platform/Mach/Bootstrap.h"

namespace platform::mach {

// Turns a numeric status into fixed text through a single switch, with a prefix in each known text
// that names the layer the code comes from: kernel call, message send, message receive or
// bootstrap. It keeps no state and returns only string literals, so callers on any thread may hold
// the pointer for as long as they like and must not free it.
const char* errorString(KernReturn status)
{
    // KernReturn is a plain integer, not an enum, so the compiler can't warn when a new constant
    // has no case here; add the text along with the constant.
    switch (status) {
    // MACH_MSG_SUCCESS is also 0 and shares this text. A case of its own would be a duplicate
    // label and would not compile.
    case KERN_SUCCESS: return "(os/kern) successful";
    case KERN_INVALID_ADDRESS: return "(os/kern) invalid address";
    case KERN_NO_SPACE: return "(os/kern) no space available";
    case KERN_INVALID_ARGUMENT: return "(os/kern) invalid argument";
    case KERN_FAILURE: return "(os/kern) failure";
    case KERN_RESOURCE_SHORTAGE: return "(os/kern) resource shortage";
    case KERN_NOT_RECEIVER: return "(os/kern) not receiver";
    case KERN_ALREADY_IN_SET: return "(os/kern) already in set";
    case KERN_NOT_IN_SET: return "(os/kern) not in set";
    case KERN_NAME_EXISTS: return "(os/kern) name exists";
    case KERN_ABORTED: return "(os/kern) aborted";
    case KERN_INVALID_NAME: return "(os/kern) invalid name";
    case KERN_INVALID_TASK: return "(os/kern) invalid task";
    case KERN_INVALID_RIGHT: return "(os/kern) invalid right";
    case KERN_INVALID_VALUE: return "(os/kern) invalid value";
    case KERN_UREFS_OVERFLOW: return "(os/kern) urefs overflow";
    case KERN_INVALID_CAPABILITY: return "(os/kern) invalid capability";
    case KERN_RIGHT_EXISTS: return "(os/kern) right exists";
    case KERN_TERMINATED: return "(os/kern) terminated";
    case KERN_OPERATION_TIMED_OUT: return "(os/kern) operation timed out";
    case MACH_SEND_INVALID_DATA: return "(ipc/send) invalid data";
    case MACH_SEND_INVALID_DEST: return "(ipc/send) invalid destination port";
    case MACH_SEND_TIMED_OUT: return "(ipc/send) timed out";
    case MACH_SEND_INTERRUPTED: return "(ipc/send) interrupted";
    // walkDescriptors reports malformed sizes and counts under this same status, so for a layout
    // error its message says more than this text.
    case MACH_SEND_MSG_TOO_SMALL: return "(ipc/send) message size changed while being copied";
    case MACH_SEND_INVALID_REPLY: return "(ipc/send) invalid reply port";
    case MACH_SEND_INVALID_RIGHT: return "(ipc/send) invalid port right";
    case MACH_SEND_INVALID_NOTIFY: return "(ipc/send) invalid notify port";
    case MACH_SEND_INVALID_MEMORY: return "(ipc/send) invalid out-of-line memory";
    case MACH_SEND_TOO_LARGE: return "(ipc/send) message too large";
    case MACH_SEND_INVALID_TYPE: return "(ipc/send) invalid msg-type";
    case MACH_SEND_INVALID_HEADER: return "(ipc/send) invalid header";
    case MACH_RCV_INVALID_NAME: return "(ipc/rcv) invalid name";
    case MACH_RCV_TIMED_OUT: return "(ipc/rcv) timed out";
    case MACH_RCV_TOO_LARGE: return "(ipc/rcv) message too large";
    case MACH_RCV_INTERRUPTED: return "(ipc/rcv) interrupted";
    case MACH_RCV_INVALID_DATA: return "(ipc/rcv) invalid message data";
    case MACH_RCV_PORT_DIED: return "(ipc/rcv) port died";
    case BOOTSTRAP_NOT_PRIVILEGED: return "(bootstrap) not privileged";
    case BOOTSTRAP_NAME_IN_USE: return "(bootstrap) name in use";
    case BOOTSTRAP_UNKNOWN_SERVICE: return "(bootstrap) unknown service";
    case BOOTSTRAP_SERVICE_ACTIVE: return "(bootstrap) service already active";
    // Gaps in the numbering land here too, for example 2, which lies between KERN_INVALID_ADDRESS
    // (1) and KERN_NO_SPACE (3). The text drops the number, so log the status beside it.
    default: return "unknown error code";
    }
}

} // namespace platform::mach
