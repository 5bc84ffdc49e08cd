#ifndef TAVRIXLINK_TAVRIXLINK_H
#define TAVRIXLINK_TAVRIXLINK_H

// Everything a host needs to talk to the traffic-control server.

#include <TavrixLink/tavrixlink_export.h>

#include <TavrixLink/BaseObject.h>
#include <TavrixLink/Connection.h>
#include <TavrixLink/Diagnostics.h>
#include <TavrixLink/Dictionaries.h>
#include <TavrixLink/JsonRpcResponse.h>
#include <TavrixLink/LightObject.h>
#include <TavrixLink/Message.h>
#include <TavrixLink/Notification.h>
#include <TavrixLink/Request.h>
#include <TavrixLink/Response.h>
#include <TavrixLink/UserProtocolCodec.h>
#include <TavrixLink/Utils.h>
#include <TavrixLink/Zedo.h>

#endif
