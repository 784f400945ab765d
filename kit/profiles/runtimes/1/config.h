/* Runtime 1 configuration, copied next to every package made for it. */
#ifndef VL_RUNTIME_CONFIG_H
#define VL_RUNTIME_CONFIG_H

#define VL_RUNTIME_REVISION 1
#define VL_RUNTIME_MIDP 20
#define VL_RUNTIME_MAX_HEAP_KB 1024

#endif
