// Concurrency: tasks, actors, groups, continuations, sleeping and streams in one include.
#pragma once

#include "platform/Concurrency/Actor.h"
#include "platform/Concurrency/Async.h"
#include "platform/Concurrency/AsyncStream.h"
#include "platform/Concurrency/Cancellation.h"
#include "platform/Concurrency/Continuation.h"
#include "platform/Concurrency/Sleep.h"
#include "platform/Concurrency/Task.h"
#include "platform/Concurrency/TaskGroup.h"
#include "platform/Concurrency/TaskPriority.h"
