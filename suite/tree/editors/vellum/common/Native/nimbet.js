/*
 * Native bridge of the vellum editors: what the engine asks of the script
 * side while it opens a file.
 *
 * NativeOpenFileData(type, size, name, options) describes a file about to be
 * opened: its type (bare extension), its size in bytes and its path. The
 * options object tunes the open; "maxSize" (bytes, 0 for no limit) refuses
 * larger files. The engine passes the first three arguments only.
 */
function NativeOpenFileData(t,i,n,e){var s=e.maxSize>0?e.maxSize:0;if(s&&i>s)throw new RangeError("file too large to open: "+n);return{type:NativeFileType(t,n),size:i,name:NativeBaseName(n),maxSize:s};}

function NativeBaseName(path) {
  var text = String(path == null ? "" : path);
  var cut = Math.max(text.lastIndexOf("/"), text.lastIndexOf("\\"));
  return cut < 0 ? text : text.substring(cut + 1);
}

function NativeFileType(type, path) {
  var text = String(type == null ? "" : type).toLowerCase();
  if (text) return text;
  var name = NativeBaseName(path);
  var dot = name.lastIndexOf(".");
  return dot < 0 ? "" : name.substring(dot + 1).toLowerCase();
}
