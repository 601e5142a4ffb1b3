// VLAUXPCProtocols: the protocols of the connections between the application and the unit host, and the health
// check of an editor connection.
#pragma once

// Each function answers the interface of one protocol: its methods, the
// classes each argument and reply argument may have. The wire classes cross
// as coded objects of their class names (VLAUCodedObject), so a connection
// refuses an object of any other class where one is declared. Values that
// are plain structures cross as property-list values: an edge inset as an
// array of four numbers (top, left, bottom, right), a size as an array of two
// (width, height).

#include "VLAUKeyedCoder.h"

#include "platform/XPC/XPCConnection.h"
#include "platform/XPC/XPCInterface.h"

#include <memory>
#include <optional>

platform::xpc::Interface FarunitHostXPCInterface();
platform::xpc::Interface FarunitClientXPCInterface();
platform::xpc::Interface FarunitHostProcessorXPCInterface();
platform::xpc::Interface FarunitWrapperUnitXPCInterface();
platform::xpc::Interface FarunitHostViewControllerXPCInterface();
// Includes the health check's ping.
platform::xpc::Interface FarunitClientViewControllerXPCInterace();
platform::xpc::Interface VLAUHealthCheckProtocol();

// A wire object as it crosses a connection, and back; nothing for an argument that is no coded object.
platform::xpc::CodedObject VLAUCodedObject(const VLAUKeyedArchive& archive);
std::optional<VLAUKeyedArchive> VLAUArchiveOf(const platform::xpc::Argument& argument);

// Pings the peer of `connection`, whose remote side has `remoteInterface`,
// from a global queue; when no answer comes within 5 s the connection is
// invalidated ("enforceHealth failed! Invalidating connection"). Nothing when
// the interface has no ping.
void VLAUEnforceHealth(const std::shared_ptr<platform::xpc::Connection>& connection,
    const platform::xpc::Interface& remoteInterface);
