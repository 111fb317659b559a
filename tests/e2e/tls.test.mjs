// Self-signed certificates made through the API and the HTTPS listener they
// switch on at the next start, checked with real TLS handshakes.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { X509Certificate, createPrivateKey } from 'node:crypto';
import { readFile, stat } from 'node:fs/promises';
import https from 'node:https';
import { DEFAULT_CONFIG, SERVICE_DIR, adminToken, freePort, freshHost, newSecret, run, withService } from './service.mjs';

beforeEach(freshHost);

const CERT_DIR = `${SERVICE_DIR}/certs`;
const CERT_FILE = `${CERT_DIR}/server.crt`;
const KEY_FILE = `${CERT_DIR}/server.key`;
const COMMON_NAME = 'dns.quorvane.test';
const SERVER_AUTH = '1.3.6.1.5.5.7.3.1';
const DAY = 86400000;

const mode = async (path) => (await stat(path)).mode & 0o777;

// One HTTPS exchange with the peer's certificate as the socket saw it.
function httpsRequest(port, path, { ca, servername = COMMON_NAME, headers = {} } = {}) {
  return new Promise((resolve, reject) => {
    const options = { host: '127.0.0.1', port, path, headers, ca, servername, agent: false };
    const req = https.request(options, (res) => {
      const { socket } = res;
      const peer = socket.getPeerCertificate();
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () => resolve({
        status: res.statusCode,
        body: Buffer.concat(chunks).toString('utf8'),
        authorized: socket.authorized,
        peer,
      }));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.end();
  });
}

// The TLS listener starts on its own thread beside the plain one.
async function httpsReady(port, ca) {
  for (let attempt = 0; attempt < 400; attempt += 1) {
    try {
      return await httpsRequest(port, '/health', { ca });
    } catch (err) {
      if (err.code !== 'ECONNREFUSED') throw err;
      await new Promise((resolve) => setTimeout(resolve, 25));
    }
  }
  throw new Error(`nothing listens on the HTTPS port ${port}`);
}

async function waitFor(read, pattern) {
  for (let attempt = 0; attempt < 400; attempt += 1) {
    if (pattern.test(read())) return;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  assert.match(read(), pattern);
}

function checkGenerated(cert, years) {
  assert.deepEqual(Object.keys(cert), ['cert_path', 'key_path', 'expiry', 'subject', 'issuer', 'valid', 'days_left']);
  assert.equal(cert.cert_path, CERT_FILE);
  assert.equal(cert.key_path, KEY_FILE);
  assert.equal(cert.subject, COMMON_NAME);
  assert.equal(cert.issuer, COMMON_NAME);
  assert.equal(cert.valid, true);
  const expected = new Date();
  expected.setUTCFullYear(expected.getUTCFullYear() + years);
  assert.ok(Math.abs(Date.parse(cert.expiry) - expected.getTime()) < DAY, `expiry ${cert.expiry}`);
  const wholeDays = Math.floor((expected.getTime() - Date.now()) / DAY);
  assert.ok([wholeDays - 1, wholeDays].includes(cert.days_left), `days_left ${cert.days_left}, about ${wholeDays}`);
}

async function checkFiles(cert) {
  assert.equal(await mode(CERT_DIR), 0o755);
  assert.equal(await mode(CERT_FILE), 0o644);
  assert.equal(await mode(KEY_FILE), 0o600);
  const certPem = await readFile(CERT_FILE, 'utf8');
  const keyPem = await readFile(KEY_FILE, 'utf8');
  assert.match(certPem, /^-----BEGIN CERTIFICATE-----\n[\s\S]+\n-----END CERTIFICATE-----\n$/);
  assert.match(keyPem, /^-----BEGIN PRIVATE KEY-----\n[\s\S]+\n-----END PRIVATE KEY-----\n$/);
  const x509 = new X509Certificate(certPem);
  assert.equal(x509.subject, `CN=${COMMON_NAME}`);
  assert.equal(x509.issuer, `CN=${COMMON_NAME}`);
  assert.equal(x509.ca, false);
  assert.deepEqual(x509.keyUsage, [SERVER_AUTH]);
  assert.equal(x509.subjectAltName, undefined);
  assert.equal(x509.publicKey.asymmetricKeyDetails.modulusLength, 2048);
  assert.ok(x509.checkPrivateKey(createPrivateKey(keyPem)), 'the key belongs to the certificate');
  assert.ok(x509.verify(x509.publicKey), 'self-signed');
  assert.equal(Date.parse(x509.validTo), Math.floor(Date.parse(cert.expiry) / 1000) * 1000);
  return { certPem, x509 };
}

test('a generated certificate serves HTTPS on the configured address after a restart', async () => {
  const secret = newSecret();
  const tlsPort = await freePort();
  let bearer;
  let first;
  await withService({ secret }, async (service) => {
    bearer = await adminToken(service);
    const status = await service.call('GET', '/api/v1/settings/ssl/status', { bearer });
    assert.equal(status.status, 200);
    assert.deepEqual(status.json, { enabled: false, listen_addr: ':8085', cert_path: CERT_FILE, key_path: KEY_FILE, cert: null });

    const generate = (json) => service.call('POST', '/api/v1/settings/ssl/generate', { bearer, json });
    const missing = await generate({ years: 2 });
    assert.equal(missing.status, 400);
    assert.equal(missing.json.error, 'invalid request');
    assert.match(missing.json.detail, /common_name/);

    const made = await generate({ common_name: COMMON_NAME, years: 2 });
    assert.equal(made.status, 200, made.body);
    assert.equal(made.json.success, true);
    assert.equal(made.json.message, 'Certificate generated successfully');
    checkGenerated(made.json.cert, 2);
    first = await checkFiles(made.json.cert);

    // A second certificate replaces both files; years left out means ten.
    const again = await generate({ common_name: COMMON_NAME });
    assert.equal(again.status, 200, again.body);
    checkGenerated(again.json.cert, 10);
    const second = await checkFiles(again.json.cert);
    assert.notEqual(second.x509.fingerprint256, first.x509.fingerprint256);
    first = second;

    const configured = await service.call('PUT', '/api/v1/settings/ssl/config', {
      bearer, json: { enabled: true, listen_addr: `:${tlsPort}` },
    });
    assert.equal(configured.status, 200);
    assert.deepEqual(configured.json, { message: 'SSL configuration updated. Service restart may be required.', success: true });
    const shown = (await service.call('GET', '/api/v1/settings/ssl/status', { bearer })).json;
    assert.equal(shown.enabled, true);
    assert.equal(shown.listen_addr, `:${tlsPort}`);
    // Read back from the file, the end of validity has whole seconds.
    const seconds = (time) => Math.floor(Date.parse(time) / 1000);
    assert.deepEqual({ ...shown.cert, expiry: seconds(shown.cert.expiry) }, { ...again.json.cert, expiry: seconds(again.json.cert.expiry) });
  });

  const config = await readFile(DEFAULT_CONFIG, 'utf8');
  for (const line of ['SSL_ENABLED=true', `SSL_LISTEN_ADDR=:${tlsPort}`, `CERT_PATH=${CERT_FILE}`, `KEY_PATH=${KEY_FILE}`]) {
    assert.match(config, new RegExp(`^${line}$`, 'm'));
  }

  await withService({ secret }, async (service) => {
    const health = await httpsReady(tlsPort, first.certPem);
    assert.equal(health.status, 200);
    assert.equal(health.authorized, true);
    assert.equal(health.peer.subject.CN, COMMON_NAME);
    assert.equal(health.peer.fingerprint256, first.x509.fingerprint256, 'serves the generated certificate');

    const api = await httpsRequest(tlsPort, '/api/v1/settings/ssl/status', {
      ca: first.certPem, headers: { Authorization: `Bearer ${bearer}` },
    });
    assert.equal(api.status, 200, api.body);
    assert.equal(JSON.parse(api.body).enabled, true);
    const anonymous = await httpsRequest(tlsPort, '/api/v1/settings/ssl/status', { ca: first.certPem });
    assert.equal(anonymous.status, 401, 'the same guards as over plain HTTP');
    assert.equal((await service.request('GET', '/health')).status, 200, 'plain listener beside it');

    const refusals = [
      { name: 'not trusted without the certificate', options: {}, code: 'DEPTH_ZERO_SELF_SIGNED_CERT' },
      { name: 'another host name', options: { ca: first.certPem, servername: 'other.test' }, code: 'ERR_TLS_CERT_ALTNAME_INVALID' },
    ];
    for (const { name, options, code } of refusals) {
      await assert.rejects(httpsRequest(tlsPort, '/health', options), (err) => err.code === code, name);
    }

    for (const tool of ['iptables', 'ip6tables']) {
      const input = (await run(tool, ['-S', 'INPUT'])).stdout;
      for (const port of [service.port, tlsPort]) assert.match(input, new RegExp(`--dport ${port} -j QUORVANE-DNS$`, 'm'), tool);
    }
    const { code, stdout } = await service.stop();
    assert.equal(code, 0);
    assert.match(stdout, new RegExp(`^\\[SERVER\\] .*SSL: enabled on :${tlsPort}$`, 'm'));
  });
});

test('HTTPS switched on without a certificate logs the failure and keeps the plain listener', async () => {
  const tlsPort = await freePort();
  await withService({ env: { SSL_ENABLED: 'true', SSL_LISTEN_ADDR: `:${tlsPort}` } }, async (service) => {
    await waitFor(() => service.stderr, /^\[ERROR\] .*SSL server failed: .+$/m);
    assert.equal((await service.request('GET', '/health')).status, 200);
    await assert.rejects(httpsRequest(tlsPort, '/health'), (err) => err.code === 'ECONNREFUSED');
    const { code, stdout } = await service.stop();
    assert.equal(code, 0);
    assert.match(stdout, new RegExp(`SSL: enabled on :${tlsPort}$`, 'm'));
  });
});

test('SSL_ENABLED other than exactly "true" leaves HTTPS off', async () => {
  for (const value of ['TRUE', '1', 'yes']) {
    await freshHost();
    const tlsPort = await freePort();
    await withService({ env: { SSL_ENABLED: value, SSL_LISTEN_ADDR: `:${tlsPort}` } }, async (service) => {
      const input = (await run('iptables', ['-S', 'INPUT'])).stdout;
      assert.doesNotMatch(input, new RegExp(`--dport ${tlsPort} `), value);
      const { stdout, stderr } = await service.stop();
      assert.doesNotMatch(stdout, /SSL: enabled/, value);
      assert.doesNotMatch(stderr, /SSL server failed/, value);
    });
  }
});
