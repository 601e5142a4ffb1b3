// Combine: publishers, subjects, published values, tokens and the observation publishers in one include.
#pragma once

#include "platform/Combine/AnyCancellable.h"
#include "platform/Combine/ObservationPublishers.h"
#include "platform/Combine/Published.h"
#include "platform/Combine/Publisher.h"
#include "platform/Combine/Subject.h"
