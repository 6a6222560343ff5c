/*
 * Shared helpers of the vellum editors: units and colours as the document
 * API takes them.
 */
var Dovrel = (function () {
  var EMU_PER_CM = 360000;
  var TWIPS_PER_POINT = 20;

  function clamp(value, low, high) {
    var number = Number(value);
    if (isNaN(number)) return low;
    return number < low ? low : number > high ? high : number;
  }

  // "#RRGGBB" or "RRGGBB" to {r, g, b}; null for anything else.
  function parseColor(text) {
    var match = /^#?([0-9a-fA-F]{2})([0-9a-fA-F]{2})([0-9a-fA-F]{2})$/.exec(String(text));
    if (!match) return null;
    return { r: parseInt(match[1], 16), g: parseInt(match[2], 16), b: parseInt(match[3], 16) };
  }

  function formatColor(r, g, b) {
    function part(value) {
      var text = clamp(Math.round(value), 0, 255).toString(16).toUpperCase();
      return text.length < 2 ? "0" + text : text;
    }
    return part(r) + part(g) + part(b);
  }

  return {
    clamp: clamp,
    parseColor: parseColor,
    formatColor: formatColor,
    emuFromCm: function (cm) { return Math.round(Number(cm) * EMU_PER_CM); },
    twipsFromPoints: function (points) { return Math.round(Number(points) * TWIPS_PER_POINT); },
    halfPointsFromPoints: function (points) { return Math.round(Number(points) * 2); }
  };
})();
