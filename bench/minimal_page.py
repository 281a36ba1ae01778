#!/usr/bin/python3
"""A minimal WebKitGTK window: one static page in a GTK 3 window of the
program's window size, acceleration off and the document-viewer cache as
in the program's window. Prints "loaded" once the page has loaded; the
floor that process_figures.py measures the shown window against.

Usage: minimal_page.py  (environment variables pass on to the web process)
"""
import gi

gi.require_version("Gtk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gtk, WebKit2  # noqa: E402

PAGE = "<!doctype html><html><body><h1>Kelvora</h1><p>A static page.</p></body></html>"


def main():
    context = WebKit2.WebContext.new()
    context.set_cache_model(WebKit2.CacheModel.DOCUMENT_VIEWER)
    settings = WebKit2.Settings()
    settings.set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
    view = WebKit2.WebView(web_context=context, settings=settings)
    window = Gtk.Window(title="minimal page")
    window.set_default_size(420, 640)
    window.add(view)
    window.connect("destroy", Gtk.main_quit)

    def on_load(_view, event):
        if event == WebKit2.LoadEvent.FINISHED:
            print("loaded", flush=True)
    view.connect("load-changed", on_load)
    view.load_html(PAGE, "about:blank")
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
