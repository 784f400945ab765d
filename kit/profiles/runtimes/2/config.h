/* Runtime 2 configuration, copied next to every package made for it. */
#ifndef VL_RUNTIME_CONFIG_H
#define VL_RUNTIME_CONFIG_H

#define VL_RUNTIME_REVISION 2
#define VL_RUNTIME_MIDP 21
#define VL_RUNTIME_MAX_HEAP_KB 4096

#endif
