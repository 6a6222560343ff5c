/*
 * The font list of the vellum editors: the families documents may name, with
 * the family used in their place when a font is not installed.
 */
var Fonthoard = (function () {
  var fonts = [
    { name: "Liberation Serif", kind: "serif", replaces: ["Times New Roman", "Times"] },
    { name: "Liberation Sans", kind: "sans-serif", replaces: ["Arial", "Helvetica"] },
    { name: "Liberation Mono", kind: "monospace", replaces: ["Courier New", "Courier"] },
    { name: "DejaVu Serif", kind: "serif", replaces: ["Cambria", "Georgia"] },
    { name: "DejaVu Sans", kind: "sans-serif", replaces: ["Calibri", "Verdana", "Segoe UI"] },
    { name: "DejaVu Sans Mono", kind: "monospace", replaces: ["Consolas", "Lucida Console"] }
  ];
  var fallback = { serif: "Liberation Serif", "sans-serif": "Liberation Sans", monospace: "Liberation Mono" };

  function find(name) {
    var wanted = String(name).toLowerCase();
    for (var i = 0; i < fonts.length; i++) {
      if (fonts[i].name.toLowerCase() === wanted) return fonts[i];
    }
    return null;
  }

  // The installed family to draw `name` with; the default family for names
  // the list does not know.
  function substitute(name) {
    if (find(name)) return find(name).name;
    var wanted = String(name).toLowerCase();
    for (var i = 0; i < fonts.length; i++) {
      for (var j = 0; j < fonts[i].replaces.length; j++) {
        if (fonts[i].replaces[j].toLowerCase() === wanted) return fonts[i].name;
      }
    }
    return fallback["sans-serif"];
  }

  return {
    names: function () { return fonts.map(function (font) { return font.name; }); },
    find: find,
    substitute: substitute,
    defaultFamily: fallback["sans-serif"]
  };
})();
