/* A byte ring for one producer and one consumer on different threads, either of which may be a real-time
 * audio thread. The host executable exports these functions; the engine's tap reaches them by name. */
#ifndef FARUNIT_RBUFFER_H
#define FARUNIT_RBUFFER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The field order is part of the interface: callers that map the header read it in this order. */
typedef struct rbuffer {
    void* data;            /* page-aligned data area, or none */
    int32_t lock_status;   /* 0: locked in memory (or never tried); -1: failed, or not to be unlocked */
    int32_t size;          /* capacity in bytes */
    int32_t lockable;      /* non-zero: keep the data area in physical memory */
    int32_t free_space;    /* bytes that can be written; changed only by full-barrier atomic additions */
    int32_t read_offset;   /* 0 … size - 1 */
    int32_t write_offset;  /* 0 … size - 1 */
    uint32_t lock;         /* spin lock serialising readers and flushes */
} rbuffer_t;

#define RBUFFER_EXPORT __attribute__((visibility("default"), used))

RBUFFER_EXPORT rbuffer_t* rbuffer_create(int32_t size, int32_t lockable);
RBUFFER_EXPORT void rbuffer_destroy(rbuffer_t* buffer);
RBUFFER_EXPORT int32_t rbuffer_set_size(rbuffer_t* buffer, int32_t size);
RBUFFER_EXPORT int32_t rbuffer_set_size_unprepared(rbuffer_t* buffer, int32_t size);
RBUFFER_EXPORT int32_t rbuffer_lock_in_memory(rbuffer_t* buffer);
RBUFFER_EXPORT int32_t rbuffer_write(rbuffer_t* buffer, const void* src, int32_t count);
RBUFFER_EXPORT int32_t rbuffer_read(rbuffer_t* buffer, void* dst, int32_t count);
RBUFFER_EXPORT void rbuffer_flush(rbuffer_t* buffer);
RBUFFER_EXPORT void rbuffer_flush_w(rbuffer_t* buffer);
RBUFFER_EXPORT void rbuffer_flush_sync(rbuffer_t* buffer);
RBUFFER_EXPORT int32_t rbuffer_used_space(rbuffer_t* buffer);
RBUFFER_EXPORT int32_t rbuffer_free_space(rbuffer_t* buffer);
RBUFFER_EXPORT int32_t rbuffer_size(rbuffer_t* buffer);

#ifdef __cplusplus
}
#endif

#endif
