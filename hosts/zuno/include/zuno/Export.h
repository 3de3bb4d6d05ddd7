#ifndef ZUNO_EXPORT_H
#define ZUNO_EXPORT_H

/// Marks the classes and functions that the renderer core exports to the
/// plug-ins and hosts linking against it. Everything else in the core is
/// hidden.
#define ZUNO_API __attribute__((visibility("default")))

#endif // ZUNO_EXPORT_H
