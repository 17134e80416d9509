// GlTestKit.h: the former name of HostGl.h, kept only while the benchmark still includes it; it goes when the
// benchmark moves onto HostSession.
#pragma once
#include "host/lib/HostGl.h"
