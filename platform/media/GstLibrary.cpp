// GStreamer's core library, opened on first use (see
// platform/lazy/LazyLibrary.h): the functions the program calls, those its
// type-checking macros call included.
#include <gst/gst.h>

#include "platform/lazy/LazyLibrary.h"

namespace {
// Each entry below pairs this name with a return type, a function, its parameters and the same
// arguments again in call order, so the two lists must agree. The ".so.0" name is the one a
// run-time install provides; the bare ".so" link usually comes with development packages only.
// Some entries serve calls that the headers make: gst_message_unref, gst_caps_unref and
// gst_sample_unref are inline wrappers round gst_mini_object_unref, GST_IS_BIN needs
// gst_bin_get_type, and GST_RESOURCE_ERROR is a call to gst_resource_error_quark. Using a new
// macro can therefore call for an entry whose name appears in no caller.
constexpr const char* kGst = "libgstreamer-1.0.so.0";
}

// clang-format off
LT_LAZY_FUNCTION(kGst, gboolean, gst_is_initialized, (void), ())
LT_LAZY_FUNCTION(kGst, gboolean, gst_init_check, (int* argc, char** argv[], GError** error), (argc, argv, error))
LT_LAZY_FUNCTION(kGst, GType, gst_object_get_type, (void), ())
LT_LAZY_FUNCTION(kGst, void, gst_object_unref, (gpointer object), (object))
LT_LAZY_FUNCTION(kGst, void, gst_mini_object_unref, (GstMiniObject* object), (object))
LT_LAZY_FUNCTION(kGst, GstElement*, gst_element_factory_make, (const gchar* factory, const gchar* name), (factory, name))
LT_LAZY_FUNCTION(kGst, GstBus*, gst_element_get_bus, (GstElement* element), (element))
LT_LAZY_FUNCTION(kGst, GstStateChangeReturn, gst_element_set_state, (GstElement* element, GstState state), (element, state))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_query_position,
                 (GstElement* element, GstFormat format, gint64* position), (element, format, position))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_seek_simple,
                 (GstElement* element, GstFormat format, GstSeekFlags flags, gint64 position),
                 (element, format, flags, position))
LT_LAZY_FUNCTION(kGst, guint, gst_bus_add_watch, (GstBus* bus, GstBusFunc func, gpointer data), (bus, func, data))
LT_LAZY_FUNCTION(kGst, GstMessage*, gst_bus_timed_pop_filtered,
                 (GstBus* bus, GstClockTime timeout, GstMessageType types), (bus, timeout, types))
LT_LAZY_FUNCTION(kGst, void, gst_message_parse_error,
                 (GstMessage* message, GError** error, gchar** debug), (message, error, debug))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_query_duration,
                 (GstElement* element, GstFormat format, gint64* duration), (element, format, duration))
LT_LAZY_FUNCTION(kGst, GstStateChangeReturn, gst_element_get_state,
                 (GstElement* element, GstState* state, GstState* pending, GstClockTime timeout),
                 (element, state, pending, timeout))
LT_LAZY_FUNCTION(kGst, GstBuffer*, gst_sample_get_buffer, (GstSample* sample), (sample))
LT_LAZY_FUNCTION(kGst, GstCaps*, gst_sample_get_caps, (GstSample* sample), (sample))
LT_LAZY_FUNCTION(kGst, GstCaps*, gst_caps_from_string, (const gchar* string), (string))
LT_LAZY_FUNCTION(kGst, GstStructure*, gst_caps_get_structure, (const GstCaps* caps, guint index), (caps, index))
LT_LAZY_FUNCTION(kGst, gboolean, gst_structure_get_int,
                 (const GstStructure* structure, const gchar* field, gint* value), (structure, field, value))
LT_LAZY_FUNCTION(kGst, gboolean, gst_buffer_map, (GstBuffer* buffer, GstMapInfo* info, GstMapFlags flags),
                 (buffer, info, flags))
LT_LAZY_FUNCTION(kGst, void, gst_buffer_unmap, (GstBuffer* buffer, GstMapInfo* info), (buffer, info))
LT_LAZY_FUNCTION(kGst, GstMiniObject*, gst_mini_object_ref, (GstMiniObject* object), (object))
LT_LAZY_FUNCTION(kGst, gpointer, gst_object_ref, (gpointer object), (object))
LT_LAZY_FUNCTION(kGst, GType, gst_element_get_type, (void), ())
LT_LAZY_FUNCTION(kGst, GType, gst_bin_get_type, (void), ())
LT_LAZY_FUNCTION(kGst, GstElement*, gst_pipeline_new, (const gchar* name), (name))
LT_LAZY_FUNCTION(kGst, gboolean, gst_bin_add, (GstBin* bin, GstElement* element), (bin, element))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_link, (GstElement* src, GstElement* dest), (src, dest))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_sync_state_with_parent, (GstElement* element), (element))
LT_LAZY_FUNCTION(kGst, GstPad*, gst_element_get_static_pad, (GstElement* element, const gchar* name),
                 (element, name))
LT_LAZY_FUNCTION(kGst, GstPadLinkReturn, gst_pad_link, (GstPad* src, GstPad* sink), (src, sink))
LT_LAZY_FUNCTION(kGst, GstCaps*, gst_pad_get_current_caps, (GstPad* pad), (pad))
LT_LAZY_FUNCTION(kGst, GstCaps*, gst_pad_query_caps, (GstPad* pad, GstCaps* filter), (pad, filter))
LT_LAZY_FUNCTION(kGst, gboolean, gst_caps_is_any, (const GstCaps* caps), (caps))
LT_LAZY_FUNCTION(kGst, gboolean, gst_caps_is_empty, (const GstCaps* caps), (caps))
LT_LAZY_FUNCTION(kGst, const gchar*, gst_structure_get_name, (const GstStructure* structure), (structure))
LT_LAZY_FUNCTION(kGst, GType, gst_pad_get_type, (void), ())
LT_LAZY_FUNCTION(kGst, GType, gst_task_get_type, (void), ())
LT_LAZY_FUNCTION(kGst, GstTaskState, gst_task_get_state, (GstTask* task), (task))
LT_LAZY_FUNCTION(kGst, GstIterator*, gst_bin_iterate_recurse, (GstBin* bin), (bin))
LT_LAZY_FUNCTION(kGst, GstIteratorResult, gst_iterator_next, (GstIterator* it, GValue* elem), (it, elem))
LT_LAZY_FUNCTION(kGst, void, gst_iterator_resync, (GstIterator* it), (it))
LT_LAZY_FUNCTION(kGst, void, gst_iterator_free, (GstIterator* it), (it))
LT_LAZY_FUNCTION(kGst, GstElementFactory*, gst_element_get_factory, (GstElement* element), (element))
LT_LAZY_FUNCTION(kGst, const gchar*, gst_element_factory_get_metadata,
                 (GstElementFactory* factory, const gchar* key), (factory, key))
LT_LAZY_FUNCTION(kGst, GType, gst_uri_handler_get_type, (void), ())
LT_LAZY_FUNCTION(kGst, GstURIType, gst_uri_handler_get_uri_type, (GstURIHandler* handler), (handler))
LT_LAZY_FUNCTION(kGst, GstObject*, gst_object_get_parent, (GstObject* object), (object))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_set_locked_state, (GstElement* element, gboolean locked),
                 (element, locked))
LT_LAZY_FUNCTION(kGst, GstIterator*, gst_element_iterate_sink_pads, (GstElement* element), (element))
LT_LAZY_FUNCTION(kGst, gulong, gst_pad_add_probe,
                 (GstPad* pad, GstPadProbeType mask, GstPadProbeCallback callback, gpointer data,
                  GDestroyNotify destroy), (pad, mask, callback, data, destroy))
LT_LAZY_FUNCTION(kGst, GQuark, gst_resource_error_quark, (void), ())
LT_LAZY_FUNCTION(kGst, GstMessage*, gst_message_new_error,
                 (GstObject* src, GError* error, const gchar* debug), (src, error, debug))
LT_LAZY_FUNCTION(kGst, gboolean, gst_element_post_message, (GstElement* element, GstMessage* message),
                 (element, message))
// clang-format on
