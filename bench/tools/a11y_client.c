/* An accessibility client for the benchmarks: it listens, as a screen reader does, to every object,
 * window and focus event of every application on the accessibility bus, so the applications send
 * them. It prints one line when it is ready and, when it ends (SIGTERM, SIGINT), how many events
 * it got.
 *   a11y_client */
#include <atspi/atspi.h>
#include <glib-unix.h>
#include <stdio.h>

static long events = 0;

static void on_event(AtspiEvent *event, void *data) {
  (void)data;
  ++events;
  g_boxed_free(ATSPI_TYPE_EVENT, event);
}

static gboolean on_signal(gpointer data) {
  (void)data;
  atspi_event_quit();
  return G_SOURCE_REMOVE;
}

int main(void) {
  if (atspi_init() < 0) {
    fprintf(stderr, "a11y_client: no accessibility bus\n");
    return 1;
  }
  AtspiEventListener *listener = atspi_event_listener_new(on_event, NULL, NULL);
  const char *kinds[] = {"object:", "window:", "focus:"};
  for (unsigned i = 0; i < sizeof kinds / sizeof kinds[0]; ++i) {
    GError *error = NULL;
    if (!atspi_event_listener_register(listener, kinds[i], &error)) {
      fprintf(stderr, "a11y_client: %s\n", error ? error->message : kinds[i]);
      return 1;
    }
  }
  g_unix_signal_add(SIGTERM, on_signal, NULL);
  g_unix_signal_add(SIGINT, on_signal, NULL);
  printf("a11y_client: listening\n");
  fflush(stdout);
  atspi_event_main();
  printf("a11y_client: %ld events\n", events);
  g_object_unref(listener);
  return 0;
}
