"""An OAuth 2.0 authorization server for tests (RFC 6749 + PKCE, RFC 7009).

Mounted by https_server.py under /oauth/:
  GET  /oauth/auth     authorization endpoint: checks the client and PKCE method,
                       records the challenge and answers 302 to redirect_uri with
                       code and state (or error=access_denied in mode "deny")
  POST /oauth/token    token endpoint: HTTP Basic client authentication
                       (form-encoded id and secret), grants authorization_code
                       (with the PKCE verifier checked) and refresh_token
  POST /oauth/revoke   revocation endpoint (token=...)
  POST /oauth/mode     body "mode=<name>": normal | no_refresh | short_lived |
                       no_expiry | revoke_fails | deny
  GET  /oauth/stats    JSON counters: refreshes, exchanges, revoked
Issued access tokens are "test-oauth-token", which the test mail server's
tokeninfo endpoint accepts for user "test".
"""
import base64
import hashlib
import json
import secrets
import threading
import urllib.parse

CLIENT_ID = "test-client-id.apps.example"
CLIENT_SECRET = "test-client-secret"
ACCESS_TOKEN = "test-oauth-token"

_lock = threading.Lock()
# "rt-test" stands for an account signed in before the test started.
_state = {"mode": "normal", "codes": {}, "refresh_tokens": {"rt-test"}, "refreshes": 0, "exchanges": 0, "revoked": 0}


def _b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def _json(handler, status, doc):
    handler.send_body(status, json.dumps(doc).encode(), "application/json")


def _client_ok(handler):
    header = handler.headers.get("Authorization", "")
    if not header.startswith("Basic "):
        return False
    user, _, password = base64.b64decode(header[6:]).decode().partition(":")
    return urllib.parse.unquote_plus(user) == CLIENT_ID and urllib.parse.unquote_plus(password) == CLIENT_SECRET


def _form(handler):
    length = int(handler.headers.get("Content-Length") or 0)
    return {k: v[-1] for k, v in urllib.parse.parse_qs(handler.rfile.read(length).decode(), keep_blank_values=True).items()}


def _authorize(handler, query):
    q = {k: v[-1] for k, v in urllib.parse.parse_qs(query).items()}
    redirect = q.get("redirect_uri", "")
    if q.get("client_id") != CLIENT_ID or q.get("code_challenge_method") != "S256" or not redirect:
        return handler.send_body(400, b"bad authorization request", "text/plain")
    with _lock:
        mode = _state["mode"]
        code = secrets.token_urlsafe(12)
        _state["codes"][code] = (q.get("code_challenge", ""), redirect)
    if mode == "deny":
        params = {"error": "access_denied", "state": q.get("state", "")}
    else:
        params = {"code": code, "state": q.get("state", "")}
    location = redirect + "/?" + urllib.parse.urlencode(params)
    handler.send_body(302, b"", extra=[("Location", location)])


def _token_answer(mode, with_refresh):
    doc = {"access_token": ACCESS_TOKEN, "token_type": "Bearer", "scope": "https://mail.google.com/"}
    if mode == "short_lived":
        doc["expires_in"] = 30
    elif mode != "no_expiry":
        doc["expires_in"] = 3600
    if with_refresh and mode != "no_refresh":
        token = "rt-" + secrets.token_urlsafe(8)
        _state["refresh_tokens"].add(token)
        doc["refresh_token"] = token
    return doc


def _token(handler):
    if not _client_ok(handler):
        return _json(handler, 401, {"error": "invalid_client", "error_description": "client authentication failed"})
    form = _form(handler)
    with _lock:
        mode = _state["mode"]
        if form.get("grant_type") == "authorization_code":
            entry = _state["codes"].pop(form.get("code", ""), None)
            verifier = form.get("code_verifier", "").encode()
            if not entry or _b64url(hashlib.sha256(verifier).digest()) != entry[0] or form.get("redirect_uri") != entry[1]:
                return _json(handler, 400, {"error": "invalid_grant", "error_description": "Bad Request"})
            _state["exchanges"] += 1
            return _json(handler, 200, _token_answer(mode, True))
        if form.get("grant_type") == "refresh_token":
            if form.get("refresh_token") not in _state["refresh_tokens"]:
                return _json(handler, 400, {"error": "invalid_grant", "error_description": "Token has been expired or revoked."})
            _state["refreshes"] += 1
            return _json(handler, 200, _token_answer(mode, False))
    return _json(handler, 400, {"error": "unsupported_grant_type"})


def _revoke(handler):
    form = _form(handler)
    with _lock:
        if _state["mode"] == "revoke_fails":
            return handler.send_body(503, b"unavailable", "text/plain")
        _state["refresh_tokens"].discard(form.get("token"))
        _state["revoked"] += 1
    handler.send_body(200, b"", "text/plain")


def handle(handler, path, query):
    """Answers /oauth/... requests; False for any other path."""
    if path == "/oauth/auth":
        _authorize(handler, query)
    elif path == "/oauth/token":
        _token(handler)
    elif path == "/oauth/revoke":
        _revoke(handler)
    elif path == "/oauth/mode":
        with _lock:
            _state["mode"] = _form(handler).get("mode", "normal")
        handler.send_body(200, b"", "text/plain")
    elif path == "/oauth/stats":
        with _lock:
            _json(handler, 200, {k: _state[k] for k in ("refreshes", "exchanges", "revoked")})
    else:
        return False
    return True
