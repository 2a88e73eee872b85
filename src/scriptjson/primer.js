// Primer of the script-engine JSON document: added to every new engine before
// the document variable is declared. Written for the engine's dialect, which
// may be as old as ECMAScript 3: no Object.keys, no Array.isArray, no JSON of
// its own. Full-line comments and indentation are stripped when the script is
// embedded in the library, so comments cost nothing at run time.

// Pushes onto str_all the strings, numbers and booleans held by the object or
// array str_json, in enumeration order; with recursion, nested objects and
// arrays contribute theirs in place (depth first). Other values, and a str_json
// that is no container, add nothing. Returns str_all.
function get__nodeValue(str_json, recursion) {
  var tag = Object.prototype.toString.call(str_json);
  if (str_json == null || (tag != '[object Object]' && tag != '[object Array]')) return str_all;
  for (var k in str_json) {
    var v = str_json[k];
    var t = Object.prototype.toString.call(v);
    if (t == '[object Object]' || t == '[object Array]') {
      if (recursion) get__nodeValue(v, recursion);
    } else if (t == '[object String]' || t == '[object Number]' || t == '[object Boolean]') {
      str_all.push(v);
    }
  }
  return str_all;
}

// The element count of an array; 0 for anything else.
function get__count(c) {
  return Object.prototype.toString.call(c) == '[object Array]' ? c.length : 0;
}

// The member names of an object, CR LF between them, leaving out members whose
// value is a function; the empty string for anything that is no object.
function get__name_All(a) {
  if (a == null || Object.prototype.toString.call(a) != '[object Object]') return '';
  var names = [];
  for (var k in a) {
    if (typeof a[k] != 'function') names.push(k);
  }
  return names.join('\r\n');
}

// Merges source into target in place and returns target. An array target
// receives source's elements appended in order. Otherwise each member of source
// replaces or adds a string, boolean, number, null or missing member of target,
// and is merged into a member that holds an object or array; members of target
// that hold functions are left alone (among them the methods that every object
// inherits from this script).
function get__extend(target, source) {
  if (Object.prototype.toString.call(target) == '[object Array]') {
    var n = source == null ? 0 : source.length;
    if (typeof n == 'number') {
      for (var i = 0; i < n; i++) target.push(source[i]);
    }
    return target;
  }
  for (var k in source) {
    var t = target[k];
    switch (typeof t) {
      case 'string':
      case 'boolean':
      case 'number':
      case 'undefined':
        target[k] = source[k];
        break;
      case 'object':
        target[k] = t === null ? source[k] : get__extend(t, source[k]);
        break;
    }
  }
  return target;
}

// JSON.stringify and JSON.parse, where the engine has none of its own.
var JSON;
if (!JSON) JSON = {};

(function () {
  var toText = Object.prototype.toString;
  var hasOwn = Object.prototype.hasOwnProperty;

  // Characters written as escapes: the quote, the backslash, the C0 and C1
  // controls, and the invisible or line-breaking characters that some readers
  // of JSON text mishandle. U+2400 is deliberately not among them.
  var escapable = /[\\"\x00-\x1f\x7f-\x9f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;

  function escapeChar(c) {
    switch (c) {
      case '"': return '\\"';
      case '\\': return '\\\\';
      case '\b': return '\\b';
      case '\t': return '\\t';
      case '\n': return '\\n';
      case '\f': return '\\f';
      case '\r': return '\\r';
    }
    return '\\u' + ('0000' + c.charCodeAt(0).toString(16)).slice(-4);
  }

  function quote(s) {
    return '"' + s.replace(escapable, escapeChar) + '"';
  }

  function two(n) {
    return n < 10 ? '0' + n : String(n);
  }

  // A date as its UTC time, YYYY-MM-DDTHH:MM:SSZ; null for an invalid date.
  function dateText(d) {
    if (!isFinite(d.valueOf())) return null;
    return d.getUTCFullYear() + '-' + two(d.getUTCMonth() + 1) + '-' + two(d.getUTCDate()) + 'T' +
        two(d.getUTCHours()) + ':' + two(d.getUTCMinutes()) + ':' + two(d.getUTCSeconds()) + 'Z';
  }

  function numberText(n) {
    return isFinite(n) ? String(n) : 'null';
  }

  // The JSON text of holder[key], or undefined for a value that JSON leaves out.
  // stack holds the containers being written, to refuse cycles.
  function write(key, holder, stack) {
    var value = holder[key];
    if (value != null && typeof value == 'object' && typeof value.toJSON == 'function') value = value.toJSON(key);
    switch (typeof value) {
      case 'string': return quote(value);
      case 'number': return numberText(value);
      case 'boolean': return String(value);
      case 'object': break;
      default: return undefined;
    }
    if (value === null) return 'null';
    var tag = toText.call(value);
    if (tag == '[object String]') return quote(String(value));
    if (tag == '[object Number]') return numberText(value.valueOf());
    if (tag == '[object Boolean]') return String(value.valueOf());
    if (tag == '[object Date]') {
      var d = dateText(value);
      return d === null ? 'null' : quote(d);
    }
    for (var s = 0; s < stack.length; s++) {
      if (stack[s] === value) throw new TypeError('JSON.stringify: cyclic structure');
    }
    stack.push(value);
    var parts = [];
    var v;
    if (tag == '[object Array]') {
      for (var i = 0; i < value.length; i++) {
        v = write(i, value, stack);
        parts.push(v === undefined ? 'null' : v);
      }
      stack.pop();
      return '[' + parts.join(',') + ']';
    }
    for (var k in value) {
      if (!hasOwn.call(value, k)) continue;
      v = write(k, value, stack);
      if (v !== undefined) parts.push(quote(k) + ':' + v);
    }
    stack.pop();
    return '{' + parts.join(',') + '}';
  }

  if (typeof JSON.stringify != 'function') {
    // Compact text: no white space, own members in enumeration order.
    JSON.stringify = function (value) {
      var holder = {};
      holder[''] = value;
      return write('', holder, []);
    };
  }

  if (typeof JSON.parse != 'function') {
    // Strict JSON text into a value; SyntaxError for anything else.
    JSON.parse = function (text) {
      var s = String(text);
      var at = 0;

      function fail(what) {
        throw new SyntaxError('JSON.parse: ' + what + ' at ' + at);
      }

      function white() {
        for (;;) {
          var c = s.charAt(at);
          if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
          at++;
        }
      }

      function digits() {
        var start = at;
        while (s.charAt(at) >= '0' && s.charAt(at) <= '9') at++;
        return at > start;
      }

      function number() {
        var start = at;
        if (s.charAt(at) == '-') at++;
        if (s.charAt(at) == '0') {
          at++;
        } else if (!digits()) {
          fail('bad number');
        }
        if (s.charAt(at) == '.') {
          at++;
          if (!digits()) fail('bad number');
        }
        var e = s.charAt(at);
        if (e == 'e' || e == 'E') {
          at++;
          e = s.charAt(at);
          if (e == '+' || e == '-') at++;
          if (!digits()) fail('bad number');
        }
        // parseFloat rather than Number: some engines' Number() cannot read a
        // fraction with an exponent; on a checked literal both give the same.
        return parseFloat(s.substring(start, at));
      }

      function string() {
        var out = '';
        at++;
        for (;;) {
          var start = at;
          var code;
          while (at < s.length && (code = s.charCodeAt(at)) != 34 && code != 92 && code >= 32) at++;
          out += s.substring(start, at);
          if (at >= s.length) fail('unterminated string');
          if (code == 34) {
            at++;
            return out;
          }
          if (code != 92) fail('control character in string');
          var c = s.charAt(at + 1);
          at += 2;
          switch (c) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
              var hex = s.substring(at, at + 4);
              if (!/^[0-9a-fA-F]{4}$/.test(hex)) fail('bad escape');
              out += String.fromCharCode(parseInt(hex, 16));
              at += 4;
              break;
            default:
              at -= 2;
              fail('bad escape');
          }
        }
      }

      function word(w, v) {
        if (s.substring(at, at + w.length) != w) fail('unexpected character');
        at += w.length;
        return v;
      }

      function value() {
        white();
        var c = s.charAt(at);
        if (c == '{') {
          var o = {};
          at++;
          white();
          if (s.charAt(at) == '}') {
            at++;
            return o;
          }
          for (;;) {
            white();
            if (s.charAt(at) != '"') fail('expected a member name');
            var k = string();
            white();
            if (s.charAt(at) != ':') fail("expected ':'");
            at++;
            o[k] = value();
            white();
            c = s.charAt(at);
            if (c == '}') {
              at++;
              return o;
            }
            if (c != ',') fail("expected ',' or '}'");
            at++;
          }
        }
        if (c == '[') {
          var a = [];
          at++;
          white();
          if (s.charAt(at) == ']') {
            at++;
            return a;
          }
          for (;;) {
            a.push(value());
            white();
            c = s.charAt(at);
            if (c == ']') {
              at++;
              return a;
            }
            if (c != ',') fail("expected ',' or ']'");
            at++;
          }
        }
        if (c == '"') return string();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        if (c == 't') return word('true', true);
        if (c == 'f') return word('false', false);
        if (c == 'n') return word('null', null);
        fail('unexpected character');
      }

      var result = value();
      white();
      if (at < s.length) fail('unexpected text after the value');
      return result;
    };
  }
})();

// Every object gets toJSONString and parseJSON, unless something gave them
// already.
if (typeof Object.prototype.toJSONString != 'function') {
  Object.prototype.toJSONString = function () {
    return JSON.stringify(this);
  };
  Object.prototype.parseJSON = function () {
    return JSON.parse(this);
  };
}
